// The stand-in peers against the plug-in's own clients: the preferences extension and the
// localization extension with the dictionary we ship.
#include <gtest/gtest.h>

#include <fstream>

#include "host/local_config_client.h"
#include "host/preference_requests.h"
#include "localization/panel_localization.h"
#include "localization_peer.h"
#include "log_format.h"
#include "plugin/process_message_manager.h"
#include "prefs_peer.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::commandLine;
using testing::RecordedMessage;
using testing::RecordingHost;

// Copies the recorded message field by field into the type a peer's answer() takes, so a peer sees
// the same kind, target, source, name and data that the host recorded.
standin::OutgoingMessage outgoing(const RecordedMessage& m) {
  standin::OutgoingMessage out;
  out.kind = m.kind, out.targetId = m.targetId, out.targetVersion = m.targetVersion;
  out.sourceId = m.sourceId, out.name = m.name, out.data = m.data;
  return out;
}

class PeersTest : public ::testing::Test {
 protected:
  // The responder goes in before initializeApplet, so a request sent during start-up already
  // reaches the peer. It holds the peer by reference, so the peer must outlive every request the
  // test makes.
  void start(const std::u16string& appletDir, standin::Peer& peer) {
    host_.setResponder([&peer](const RecordedMessage& m) { return peer.answer(outgoing(m)); });
    table_ = host_.table();
    manager_.initializeApplet(commandLine(u"FilesPanel_BL", u"1.0", u"i", appletDir).c_str(),
                              &table_);
  }
  // Runs before the fixture's members are destroyed, so no utility log line can reach a sink once
  // they are gone.
  void TearDown() override { setUtilityLogSink(nullptr); }

  RecordingHost host_;
  HostInterface table_{};
  ProcessMessageManager manager_;
};

TEST_F(PeersTest, ShippedDictionaryAnswersEveryKeyWithItsOwnTextAndTheDefaults) {
  standin::LocalizationPeer peer;
  start(standin::fromUtf8(FILESPANEL_SOURCE_DIR "/resources/FilesPanel_BL"), peer);
  PanelLocalization localization(manager_);
  localization.initLocalization();
  localization.initPrefsLocalization();

  // The index is cast straight to TextKey, so the enumerators must run without gaps from 0 to
  // kTextCount - 1.
  for (size_t i = 0; i < kTextCount; ++i) {
    const TextKeyInfo& row = textKeyInfo(static_cast<TextKey>(i));
    std::u16string text = localization.text(row.id);
    SCOPED_TRACE(RecordingHost::utf8(row.key));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, row.key);  // the key itself means the dictionary lacks it
    std::u16string key = row.key;
    // A key may carry its default after the first equals sign: one ending in "=Files" must give
    // "Files". Without the npos check, npos + 1 would wrap to 0 and a key with no default would be
    // compared with itself.
    size_t equals = key.find(u'=');
    if (equals != std::u16string::npos) {
      EXPECT_EQ(text, key.substr(equals + 1));
    }
  }
  EXPECT_EQ(localization.text(TextKey::Title), u"Files");
  // Line breaks in this text must arrive as markup, not as newline characters.
  EXPECT_EQ(localization.text(TextKey::SyncOffMsgWin).find(u'\n'), std::u16string::npos);
  EXPECT_NE(localization.text(TextKey::SyncOffMsgWin).find(u"<br/>"), std::u16string::npos);
  EXPECT_NE(localization.text(TextKey::KBText).find(u"@#<space>@#"), std::u16string::npos);
}

TEST_F(PeersTest, WithoutADictionaryTheLocalizationStandInAnswersDefaultsOrKeys) {
  testing::TempHome home;
  standin::LocalizationPeer peer;
  start(home.u16(), peer);
  PanelLocalization localization(manager_);
  localization.initLocalization();
  EXPECT_EQ(localization.text(TextKey::Title), u"Files");
  // This key has no default to fall back on, so the key itself comes back, whereas Title above
  // yields its default.
  EXPECT_EQ(localization.text(TextKey::UsedText), u"$$$/FilesPanel/UsedText");
}

TEST_F(PeersTest, PreferencesStandInKeepsValuesPerApplicationAndNamesTheLocalConfig) {
  testing::TempHome home;
  std::filesystem::path config = home.path() / "local-config.xml";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(config) << "<K7Config><config><namespace name=\"hubc.panel.files\">"
                           "<entry name=\"UpgradeStorageUrl\">https://u</entry>"
                           "</namespace></config></K7Config>";
  standin::PrefsPeer peer({{u"hubc.panel.files", u"ActiveCloud", u"seeded"}},
                          home.u16("local-config.xml"));
  start(u"", peer);
  EXPECT_EQ(getPreferenceValue(manager_, u"hubc.panel.files", u"ActiveCloud", u"d"), u"seeded");
  // The seeded value belongs to another application, so the caller's default "d" is returned.
  EXPECT_EQ(getPreferenceValue(manager_, u"other.app", u"ActiveCloud", u"d"), u"d");
  EXPECT_TRUE(setPreferenceValue(manager_, u"other.app", u"ActiveCloud", u"mine"));
  EXPECT_EQ(getPreferenceValue(manager_, u"other.app", u"ActiveCloud", u"d"), u"mine");
  // Writing the same key for other.app must leave this application's value untouched.
  EXPECT_EQ(getPreferenceValue(manager_, u"hubc.panel.files", u"ActiveCloud", u"d"), u"seeded");

  // The callbacks come from the manager, so start() has to run first.
  LocalConfigClient client(manager_.hostCallbacks(), u"FilesPanel_BL", u"1.0", u"i");
  ASSERT_TRUE(client.loadLocalConfig());
  EXPECT_EQ(client.getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl"), u"https://u");
}

}  // namespace
}  // namespace filespanel
