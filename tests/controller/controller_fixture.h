// A fresh controller initialized through the exported initialize() against a recording host whose
// localization extension answers every key, with accessors for the features of its object graph.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "panel_features_probe.h"
#include "payload_outline.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {

// What the fixture's localization extension calls the public cloud, unlike the key's default.
inline constexpr const char16_t* kLocalizedPublicCloudName = u"Tessary Personal";

// The keys a "LocalizeData" request asks for, in order.
inline std::vector<std::u16string> requestedKeys(const std::u16string& data) {
  std::vector<std::u16string> keys;
  for (const auto& [path, text] : testing::parsePayload(data).rows) {
    if (path == u"localizeData/data") keys.push_back(text);
  }
  return keys;
}

// A localization extension that answers each key with its default (the key itself when it has
// none), and the public cloud's name with kLocalizedPublicCloudName; `texts` overrides the answer
// for the keys it holds.
inline std::optional<std::u16string> answerLocalizeData(
    const testing::RecordedMessage& m, const std::map<std::u16string, std::u16string>& texts = {}) {
  if (m.targetId != u"LocManager_CoreExt" || m.name != u"LocalizeData") return std::nullopt;
  PayloadBuilder reply(u"localizedData");
  for (const std::u16string& key : requestedKeys(m.data)) {
    size_t equals = key.find(u'=');
    std::u16string text = equals == std::u16string::npos ? key : key.substr(equals + 1);
    if (key.starts_with(u"$$$/FilesPanel/PublicCloudName")) text = kLocalizedPublicCloudName;
    if (auto it = texts.find(key); it != texts.end()) text = it->second;
    reply.addAttribute(reply.add(u"data", text), u"toLocalize", key);
  }
  return reply.finish();
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startFreshController();
    table_ = host.table();
    host.setResponder([this](const testing::RecordedMessage& m) {
      return answerLocalizeData(m, localizedTexts);
    });
    std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
    ASSERT_EQ(initialize(line.c_str(), &table_), 1);
    host.setResponder(nullptr);
    host.clear();
  }
  FilesPanelBLMessageProcessor& controller() { return getController(); }
  testing::PanelFeaturesProbe features() { return controller().features(); }
  PanelSession& session() { return features().session; }
  JobLifecycle& lifecycle() { return features().lifecycle; }
  EngineAnswers& engine() { return features().engine; }
  ViewPresenter& view() { return features().view; }
  UiChannel& ui() { return features().ui; }
  CloudSyncStates& syncStates() { return features().syncStates; }
  PanelPreferences& preferences() { return features().preferences; }
  CloudModel& cloudModel() { return features().clouds; }
  SyncJobRecords& jobs() { return features().jobs; }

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
  // Delivers `name` as the peer `sourceId` sends it through the command centre.
  std::u16string deliverCommand(const std::u16string& sourceId, const std::u16string& name,
                                const std::u16string& data,
                                const std::u16string& sourceVersion = u"1.0") {
    testing::Delivery d;
    d.name = name;
    d.data = data;
    d.kind = u"CmdCtr";
    d.sourceId = sourceId;
    d.sourceVersion = sourceVersion;
    return host.deliver(d).text;
  }
  void signInAndLaunch() {
    session().userSignedIn();
    session().engineLaunched();
  }
  // The session as the events behind each flag leave it.
  void arrangeSession(bool signedIn, bool launched, bool frozen, bool masked) {
    if (signedIn) {
      session().userSignedIn();
    } else {
      host.deliver(u"SignedOut", u"");
    }
    launched ? session().engineLaunched() : session().engineTerminated();
    frozen ? session().panelFrozen() : session().panelUnfrozen();
    session().panelMaskAnswered(masked);
  }
  // Jobs of the panel for `clouds`, as if it had created them, so that the engine's messages
  // about them are taken.
  void haveJobs(std::initializer_list<std::u16string> clouds) {
    for (const std::u16string& cloud : clouds) jobs().setJobState(cloud, kJobOn);
  }

  // Texts the localization extension answers in place of the keys' defaults, by key; a fixture
  // sets them before SetUp.
  std::map<std::u16string, std::u16string> localizedTexts;
  testing::TempHome home;  // filesync.db goes below it
  testing::RecordingHost host;
  HostInterface table_{};
};

}  // namespace filespanel
