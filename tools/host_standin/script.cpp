/*
 * Reads a script file into a Script in one walk over the root's children. Preferences and the
 * local configuration path go to fields of their own, while replies and deliveries share one list
 * in document order, the order in which the host plays them. Elements with other names are skipped
 * without an error.
 */
#include "script.h"

#include <filesystem>
#include <pugixml.hpp>

#include "log_format.h"

namespace filespanel::standin {

// Adds to the script's lists without clearing them, so pass a fresh Script. On failure only the
// error is set.
bool loadScript(const std::string& path, Script& script, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(path.c_str());
  if (!result) {
    error = std::string("cannot read script: ") + result.description();
    return false;
  }
  pugi::xml_node root = doc.child("script");
  if (!root) {
    error = "the script has no <script> root";
    return false;
  }
  // Made absolute first, because a bare "demo.xml" has an empty parent path.
  std::string scriptDir = std::filesystem::absolute(path).parent_path().string();
  std::string commandLine = root.child("commandLine").text().get();
  const std::string placeholder = "${scriptDir}";
  // The search goes on behind the inserted folder, so a folder whose own name contains the
  // placeholder cannot make it loop for ever.
  for (size_t at = commandLine.find(placeholder); at != std::string::npos;
       at = commandLine.find(placeholder, at + scriptDir.size())) {
    commandLine.replace(at, placeholder.size(), scriptDir);
  }
  script.commandLine = fromUtf8(commandLine);
  for (pugi::xml_node node : root.children()) {
    std::string tag = node.name();
    if (tag == "preference") {
      script.preferences.push_back({fromUtf8(node.attribute("appId").value()),
                                    fromUtf8(node.attribute("name").value()),
                                    fromUtf8(node.text().get())});
      continue;
    }
    if (tag == "localConfig") {
      std::filesystem::path config = node.attribute("path").value();
      // With the script in "/s", "../c.xml" becomes "/s/../c.xml" and then "/c.xml". This works on
      // the text alone, so the file need not exist.
      if (config.is_relative()) config = std::filesystem::path(scriptDir) / config;
      script.localConfigPath = fromUtf8(config.lexically_normal().string());
      continue;
    }
    if (tag != "reply" && tag != "deliver") continue;
    ScriptStep step;
    step.kind = tag == "reply" ? ScriptStep::Kind::kReply : ScriptStep::Kind::kDeliver;
    step.name = fromUtf8(node.attribute("name").value());
    step.data = fromUtf8(node.text().get());
    step.target = fromUtf8(node.attribute("target").value());
    // A missing attribute keeps the default from ScriptStep; one that is present but empty
    // replaces it.
    if (auto a = node.attribute("sourceId")) step.sourceId = fromUtf8(a.value());
    if (auto a = node.attribute("sourceVersion")) step.sourceVersion = fromUtf8(a.value());
    step.sourceInstanceId = fromUtf8(node.attribute("sourceInstanceId").value());
    step.targetInstanceId = fromUtf8(node.attribute("targetInstanceId").value());
    script.steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace filespanel::standin
