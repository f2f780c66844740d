#include "script.h"

#include <pugixml.hpp>

#include "log_format.h"

namespace filespanel::standin {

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
  script.commandLine = fromUtf8(root.child("commandLine").text().get());
  for (pugi::xml_node node : root.children()) {
    std::string tag = node.name();
    if (tag != "reply" && tag != "deliver") continue;
    ScriptStep step;
    step.kind = tag == "reply" ? ScriptStep::Kind::kReply : ScriptStep::Kind::kDeliver;
    step.name = fromUtf8(node.attribute("name").value());
    step.data = fromUtf8(node.text().get());
    step.target = fromUtf8(node.attribute("target").value());
    if (auto a = node.attribute("sourceId")) step.sourceId = fromUtf8(a.value());
    if (auto a = node.attribute("sourceVersion")) step.sourceVersion = fromUtf8(a.value());
    step.sourceInstanceId = fromUtf8(node.attribute("sourceInstanceId").value());
    step.targetInstanceId = fromUtf8(node.attribute("targetInstanceId").value());
    script.steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace filespanel::standin
