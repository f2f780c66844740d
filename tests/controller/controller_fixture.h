// A controller initialized through the exported initialize() against a recording host. Each test
// runs in its own process, so the process-wide controller is fresh for each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "recording_host.h"

namespace filespanel {

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host.table();
    std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
    ASSERT_EQ(initialize(line.c_str(), &table_), 1);
    host.clear();
  }
  FilesPanelBLMessageProcessor& controller() { return getController(); }

  // The text of the first node that `query` selects in `xml` (empty when none).
  static std::u16string valueOf(const std::u16string& xml, const std::u16string& query) {
    XMLParser parser;
    std::u16string value;
    if (parser.initWithXMLString(xml)) parser.stringValueForXQuery(query, value);
    return value;
  }
  // An attribute of the first element that `query` selects in `xml` (empty when none).
  static std::u16string attributeOf(const std::u16string& xml, const std::u16string& query,
                                    const std::u16string& name) {
    XMLParser parser;
    if (!parser.initWithXMLString(xml)) return u"";
    XMLTextMap attributes = parser.getAttrsMapOfNode(parser.getNodeForXQuery(query));
    auto it = attributes.find(name);
    return it == attributes.end() ? u"" : it->second;
  }
  static std::u16string status(const std::u16string& cloud, const std::u16string& major,
                               const std::u16string& minor) {
    return u"<message><cloudid>" + cloud + u"</cloudid><majorstate>" + major +
           u"</majorstate><minorstate>" + minor + u"</minorstate></message>";
  }
  void signInAndLaunch() {
    controller().flags().isSignedIn = true;
    controller().flags().isDriftwellLaunched = true;
  }

  testing::RecordingHost host;
  HostInterface table_{};
};

}  // namespace filespanel
