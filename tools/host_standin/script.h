// The stand-in host's script: a command line, scripted replies and messages to deliver, in order.
//
//   <script>
//     <commandLine><![CDATA[<CommandLineArguments>...</CommandLineArguments>]]></commandLine>
//     <reply target="" name="GetAppletRelation"><![CDATA[<relation>...</relation>]]></reply>
//     <deliver name="Init" sourceId="FilesPanel_UI"><![CDATA[<data/>]]></deliver>
//     <preference appId="hubc.panel.files" name="ActiveCloud">...</preference>
//     <localConfig path="local-config.xml"/>
//   </script>
//
// A reply applies from where it stands on; "target" is empty for "Core" and "Container" sends.
// Preferences seed the stand-in preferences extension before the plug-in starts; the local
// configuration path is relative to the script's folder. "${scriptDir}" in the command line
// becomes the script's folder, so a script can point the applet folder at files beside it.
#pragma once

#include <string>
#include <vector>

namespace filespanel::standin {

struct ScriptStep {
  enum class Kind { kReply, kDeliver } kind = Kind::kDeliver;
  std::u16string name, data, target;
  std::u16string sourceId = u"K7Container_BL", sourceVersion = u"1.0", sourceInstanceId;
  std::u16string targetInstanceId;
};

struct Preference {
  std::u16string appId, name, value;
};

struct Script {
  std::u16string commandLine;
  std::vector<ScriptStep> steps;
  std::vector<Preference> preferences;
  std::u16string localConfigPath;  // empty when the script names none
};

// Reads the script file; false with a reason when it cannot be read or parsed.
bool loadScript(const std::string& path, Script& script, std::string& error);

}  // namespace filespanel::standin
