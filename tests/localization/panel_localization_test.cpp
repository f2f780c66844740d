/*
 * These tests drive PanelLocalization against a recorded host that plays the localization
 * extension. A request travels from localization_ through manager_ to host_, whose responder reads
 * the asked keys out of the payload and answers with a localizedData document. The tests then
 * compare the texts kept and the requests recorded, which shows whether a text came from the cache
 * or was asked for again. The manager has to be initialized with the host's table before a request
 * is made. Clearing the host between two phases of a test leaves the earlier requests out of the
 * later count.
 */
#include "localization/panel_localization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "event_counter.h"
#include "foundation/payload_builder.h"
#include "localization/localize_data_request.h"
#include "payload_outline.h"
#include "plugin/process_message_manager.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::commandLine;
using testing::Outline;
using testing::parsePayload;
using testing::RecordedMessage;
using testing::RecordingHost;

// Row paths leave out the root element, so localizeData/data is matched without the leading
// localize. Keys come back in document order with duplicates kept, which lets the tests compare
// whole requests, order included.
std::vector<std::u16string> requestedKeys(const std::u16string& data) {
  std::vector<std::u16string> keys;
  for (const auto& [path, text] : parsePayload(data).rows) {
    if (path == u"localizeData/data") keys.push_back(text);
  }
  return keys;
}

// Each answer becomes a data element whose text is the translation and whose toLocalize attribute
// names the key. With no answers the result is still a well-formed document, just one without data
// elements.
std::u16string replyFor(const std::vector<std::pair<std::u16string, std::u16string>>& answers) {
  PayloadBuilder builder(u"localizedData");
  for (const auto& [key, text] : answers) {
    builder.addAttribute(builder.add(u"data", text), u"toLocalize", key);
  }
  return builder.finish();
}

// A localization extension that answers every key it is asked for with `textOf(key)`, except
// the keys `textOf` answers with nothing.
using TextOf = std::function<std::optional<std::u16string>(const std::u16string& key, bool bulk)>;

// The members depend on their order: localization_ takes manager_ when it is constructed, so
// manager_ has to be declared before it. SetUp later gives manager_ the address of table_, which
// therefore has to live as long as the manager does.
class PanelLocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host_.table();
    // The folder given here is the front part of the dictionary path the tests expect,
    // applet-folder/resource/Dictionary, and the applet name and version come back as the source
    // and target fields of the requests.
    manager_.initializeApplet(commandLine(u"FilesPanel_BL", u"1.0", u"i", u"applet-folder").c_str(),
                              &table_);
  }
  // The sink is set through a free function, so it is not part of the fixture and would stay in
  // place after host_ and manager_ are destroyed.
  void TearDown() override { setUtilityLogSink(nullptr); }

  // A request counts as bulk when it names more than one key, and textOf is told so, which lets a
  // test answer the same key differently in the two rounds. A key answered with nullopt is left
  // out of the reply, while the reply itself is still sent. Messages other than LocalizeData to
  // the extension get no answer.
  void answerWith(TextOf textOf) {
    host_.setResponder([textOf](const RecordedMessage& m) -> std::optional<std::u16string> {
      if (m.targetId != u"LocManager_CoreExt" || m.name != u"LocalizeData") return std::nullopt;
      auto keys = requestedKeys(m.data);
      std::vector<std::pair<std::u16string, std::u16string>> answers;
      for (const auto& key : keys) {
        if (auto text = textOf(key, keys.size() > 1)) answers.emplace_back(key, *text);
      }
      return replyFor(answers);
    });
  }
  // One inner list stands for one LocalizeData message, in the order sent. A list of one key is
  // therefore a single request and a longer one is the bulk request.
  std::vector<std::vector<std::u16string>> requests() {
    std::vector<std::vector<std::u16string>> all;
    for (const auto& m : host_.sentNamed(u"LocalizeData")) all.push_back(requestedKeys(m.data));
    return all;
  }

  RecordingHost host_;
  HostInterface table_{};
  ProcessMessageManager manager_;
  PanelLocalization localization_{manager_};
};

TEST_F(PanelLocalizationTest, RequestNamesThePanelUiAppletTheDictionaryAndTheKeys) {
  EXPECT_EQ(localization_.dictionaryPath(), u"applet-folder/resource/Dictionary");
  // Nothing has been loaded yet, so the cache cannot answer and the call has to send a request.
  // The path passed here travels in the payload instead of the dictionary path.
  localization_.localizedText(u"$$$/FilesPanel/Title=Files", u"some/path");
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, u"Applet");
  EXPECT_EQ(sent[0].targetId, u"LocManager_CoreExt");
  EXPECT_EQ(sent[0].targetVersion, u"1.0");
  EXPECT_EQ(sent[0].name, u"LocalizeData");
  EXPECT_EQ(sent[0].flag1, 0);
  EXPECT_EQ(sent[0].sourceId, u"FilesPanel_BL");
  auto parsed = parsePayload(sent[0].data);
  EXPECT_EQ(parsed.rootName, u"localize");
  // Rows are compared in document order. The localizeData container has a row of its own with
  // empty text, just ahead of the data element inside it.
  EXPECT_EQ(parsed.rows, (Outline{{u"appletID", u"FilesPanel_UI"},
                                  {u"appletVersion", u"1.0"},
                                  {u"path", u"some/path"},
                                  {u"localizeData", u""},
                                  {u"localizeData/data", u"$$$/FilesPanel/Title=Files"}}));
}

TEST_F(PanelLocalizationTest, InitLocalizationAsksInBulkThenAloneForTheRest) {
  answerWith([](const std::u16string& key, bool) { return u"text of " + key; });
  // Each answer is the key with a prefix, so a text filed under the wrong TextKey would show up in
  // the comparisons below.
  ASSERT_TRUE(localization_.initLocalization());

  auto all = requests();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), bulkRequestKeys());
  // Row 2 is the path, after appletID and appletVersion. Moving an element in the request payload
  // shifts this index.
  EXPECT_EQ(
      parsePayload(host_.sentNamed(u"LocalizeData").front().data).rows[2],
      (std::pair<std::u16string, std::u16string>{u"path", u"applet-folder/resource/Dictionary"}));
  std::vector<std::u16string> singles;
  // Index 0 is the bulk request checked above, so the walk over the single requests starts at 1.
  for (size_t i = 1; i < all.size(); ++i) {
    ASSERT_EQ(all[i].size(), 1u);
    singles.push_back(all[i][0]);
  }
  std::vector<std::u16string> expected;
  // The expected list is built from the key table itself, so a new row marked kSingle is covered
  // without touching the test. The table's order is also the order in which the requests have to
  // be sent.
  for (const TextKeyInfo& row : kMainTextKeys) {
    if (row.request == kSingle) expected.emplace_back(row.key);
  }
  EXPECT_EQ(singles, expected);

  EXPECT_EQ(localization_.text(TextKey::Title), u"text of $$$/FilesPanel/Title=Files");
  EXPECT_EQ(localization_.text(TextKey::SyncErr_Ok), u"text of $$$/FilesPanel/SyncErr_Ok");
  EXPECT_EQ(localization_.text(TextKey::Mask_NoStorageAvailable),
            u"text of $$$/FilesPAnel/Mask_NoStorageAvailable");
  EXPECT_EQ(localization_.text(TextKey::PreferencesSyncing), u"");  // not loaded yet

  // The preference page takes cached texts and asks only for the keys left out of the bulk.
  host_.clear();
  // The host was just cleared, so the requests listed next belong to this call alone.
  // PreferencesSyncing is not among them, yet its text is there afterwards: it came with the first
  // bulk reply and waited in the cache.
  ASSERT_TRUE(localization_.initPrefsLocalization());
  EXPECT_EQ(requests(), (std::vector<std::vector<std::u16string>>{
                            {u"$$$/FilesPanel/NetworkDriveErrorTitle"},
                            {u"$$$/FilesPanel/NetworkDriveErrorText"},
                            {u"$$$/FilesPanel/NetworkDriveErrorConfirmationText"},
                            {u"$$$/FilesPanel/FolderPickRefusedTitle"},
                            {u"$$$/FilesPanel/FolderPickNotAbsolute"},
                            {u"$$$/FilesPanel/FolderPickInsideSyncFolder"},
                            {u"$$$/FilesPanel/FolderPickSameAsCurrent"}}));
  EXPECT_EQ(localization_.text(TextKey::PreferencesSyncing),
            u"text of $$$/FilesPanel/PreferencesSyncing");

  auto logs = host_.logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back().line, u"initPrefsLocalization done");
  EXPECT_EQ(logs.back().tag, u"FilesPanelBLLocalizationMessageProcessor");
  EXPECT_EQ(logs.back().level, 10);
}

TEST_F(PanelLocalizationTest, LineFeedsBecomeBreaksInTheFiveMarkupTextsOnly) {
  // Every key gets the same two-line answer, so a difference between two texts can come only from
  // how the table treats their keys.
  answerWith([](const std::u16string&, bool) { return u"line one\nline two"; });
  localization_.initLocalization();
  for (TextKey key :
       {TextKey::NotSyncedMsgWin, TextKey::SyncOffMsgWin, TextKey::SyncErr_FolderMissingOptions,
        TextKey::SyncErr_FolderRestoreFailedOptions,
        TextKey::SyncErr_FolderCreationFailedOptions}) {
    EXPECT_EQ(localization_.text(key), u"line one<br/>line two")
        << RecordingHost::utf8(textKeyInfo(key).name);
  }
  // These two keep the raw line feed. SyncErr_FolderMissing lies next to
  // SyncErr_FolderMissingOptions in name, which guards against matching the markup texts by a
  // prefix.
  EXPECT_EQ(localization_.text(TextKey::SyncOffHeader), u"line one\nline two");
  EXPECT_EQ(localization_.text(TextKey::SyncErr_FolderMissing), u"line one\nline two");
}

TEST_F(PanelLocalizationTest, KeysMissingFromTheBulkReplyAreAskedAloneAndNotCached) {
  // Title is withheld from the bulk reply and given when asked alone, so the two rounds can be
  // told apart by the text that arrives. Every other key reads "bulk" whichever way it was asked.
  answerWith([](const std::u16string& key, bool bulk) -> std::optional<std::u16string> {
    if (key == u"$$$/FilesPanel/Title=Files") {
      if (bulk) return std::nullopt;
      return u"Files (alone)";
    }
    return u"bulk";
  });
  localization_.initLocalization();
  EXPECT_EQ(localization_.text(TextKey::Title), u"Files (alone)");
  EXPECT_EQ(localization_.text(TextKey::CloudDropdownTitle), u"bulk");
  host_.clear();
  // Title is requested again because its answer came from a single request, which does not fill
  // the cache. CloudDropdownTitle arrived in bulk, so the cache answers it and the empty path is
  // never sent. That leaves one request out of two calls.
  localization_.localizedText(u"$$$/FilesPanel/Title=Files", localization_.dictionaryPath());
  localization_.localizedText(u"$$$/FilesPanel/CloudDropdownTitle", u"");
  EXPECT_EQ(requests(),
            (std::vector<std::vector<std::u16string>>{{u"$$$/FilesPanel/Title=Files"}}));
}

TEST_F(PanelLocalizationTest, MissingSilentOrGarbledExtensionsLeaveEmptyTexts) {
  // The cases run from no reply at all, through an empty one and a cut-off document, to
  // well-formed XML. The document with another root carries a real key, so it checks that answers
  // are taken from localizedData elements and not from any data element.
  const std::pair<const char*, std::optional<std::u16string>> replies[] = {
      {"missing", std::nullopt},
      {"silent", u""},
      {"not XML", u"<localizedData><data toLocalize="},
      {"other document",
       u"<answers><data toLocalize='$$$/FilesPanel/Title=Files'>x</data></answers>"},
      {"no data", u"<localizedData/>"},
  };
  for (const auto& [label, reply] : replies) {
    SCOPED_TRACE(label);
    host_.clear();
    // The init-capture gives the responder its own copy of the reply, so it does not depend on the
    // loop variable, and it avoids capturing a structured binding directly.
    host_.setResponder([reply = reply](const RecordedMessage&) { return reply; });
    // A fresh object per case starts with an empty cache and empty texts, so nothing carries over
    // from the reply before.
    PanelLocalization localization(manager_);
    // Loading reports success even when no text arrived. A caller cannot use the result to learn
    // whether the texts are there.
    EXPECT_TRUE(localization.initLocalization());
    EXPECT_TRUE(localization.initPrefsLocalization());
    for (size_t i = 0; i < kTextCount; ++i) {
      EXPECT_EQ(localization.text(static_cast<TextKey>(i)), u"");
    }
    // Every key was asked for alone after the bulk request, Title among them.
    auto all = requests();
    // The total is one bulk request, then one single request for each main text and each
    // preference text. With the cache empty, even keys that were part of the bulk request have to
    // be asked for again.
    EXPECT_EQ(all.size(), 1 + kMainTextCount + kPreferenceTextCount);
    EXPECT_NE(std::find(all.begin(), all.end(),
                        std::vector<std::u16string>{u"$$$/FilesPanel/Title=Files"}),
              all.end());
    // A bad reply may be logged, but under the localization tag and not under that of another
    // component, such as a parser.
    for (const auto& line : host_.logs()) {
      EXPECT_EQ(line.tag, u"FilesPanelBLLocalizationMessageProcessor")
          << RecordingHost::utf8(line.line);
    }
  }
}

// The reader finds localizedData below another root, joins the text of nested elements and decodes
// entities. An element without toLocalize yields an empty key. Both entries for "a" are returned
// in order, so the choice of the later one falls to whoever stores them in sequence.
TEST(LocalizeDataReply, ReadsEveryAnswerInOrderAndLaterEntriesReplaceEarlier) {
  auto answers = readLocalizedData(
      u"<r><localizedData><data toLocalize='a'>one &amp; <b>bold</b></data><data>no key</data>"
      u"<data toLocalize='a'>again</data></localizedData></r>");
  EXPECT_EQ(answers, (std::vector<std::pair<std::u16string, std::u16string>>{
                         {u"a", u"one & bold"}, {u"", u"no key"}, {u"a", u"again"}}));
}

TEST_F(PanelLocalizationTest, TheCacheKeepsTheLastAnswerAndSingleRequestsTakeTheFirstElement) {
  host_.setResponder([](const RecordedMessage& m) -> std::optional<std::u16string> {
    auto keys = requestedKeys(m.data);
    if (keys.size() > 1) {
      return u"<localizedData><data toLocalize='$$$/FilesPanel/UsedText'>old</data>"
             u"<data toLocalize='$$$/FilesPanel/UsedText'>new</data></localizedData>";
    }
    // A single reply whose element names another key still answers the one asked.
    return u"<localizedData><data toLocalize='other'>first</data><data>second</data>"
           u"</localizedData>";
  });
  // This call fills the cache from the bulk reply, where UsedText appears twice. Storing the pairs
  // in order leaves "new" in place.
  localization_.loadLocalizedTexts();
  EXPECT_EQ(localization_.localizedText(u"$$$/FilesPanel/UsedText", u""), u"new");
  // QuotaText was not in the bulk reply, so this sends a single request. The answer is the first
  // data element, although its attribute says "other", since a request for one key has one answer
  // to expect.
  EXPECT_EQ(localization_.localizedText(u"$$$/FilesPanel/QuotaText", u""), u"first");
}

// Readers call text() while the preference texts are loaded again and again. The checks cover the
// values, and a run under a thread checker would also cover the locking.
TEST_F(PanelLocalizationTest, ConcurrencyPreferencePageRebuiltWhileOthersRead) {
  answerWith([](const std::u16string& key, bool) { return u"t:" + key; });
  localization_.initLocalization();
  std::atomic<bool> stop{false};
  testing::EventCounter reads;
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        EXPECT_NE(localization_.text(TextKey::Title), u"");
        // The result is not checked, because before the first rebuild this text may still be
        // empty. The call is here to read an entry that is being rewritten.
        localization_.text(TextKey::PreferencesUpload);
        reads.add();
      }
    });
  }
  // Every rebuild waits for a read since the one before, so the readers really run between them.
  bool raced = true;
  // The loop stops early when a wait runs out, so a stalled reader costs one deadline and not
  // twenty.
  for (int round = 0; round < 20 && raced; ++round) {
    raced = reads.waitBeyond(reads.count());
    localization_.initPrefsLocalization();
  }
  // The readers hold references to locals of this test, so they have to be stopped and joined
  // before it returns. The result is judged after the join for that reason.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_TRUE(raced) << "the readers made no progress within the deadline";
  EXPECT_EQ(localization_.text(TextKey::PreferencesUpload), u"t:$$$/FilesPanel/PreferencesUpload");
}

// A dictionary older than the singular texts: the extension echoes their keys, which the table
// keeps as empty texts, so the plural texts stand in and no key ever reaches a person.
TEST_F(PanelLocalizationTest, AnAddedTextTheDictionaryLacksIsEmptyNotItsKey) {
  // The suffix test echoes MinuteText_One, but not FileOrFolderAdded_One, which ends in Added_One.
  // That key gets a proper text and serves as the counterexample at the end.
  answerWith([](const std::u16string& key, bool) -> std::optional<std::u16string> {
    if (key.ends_with(u"Text_One") || key.ends_with(u"SyncEngineStoppedStatusText")) return key;
    return u"text of " + key;
  });
  ASSERT_TRUE(localization_.initLocalization());
  for (TextKey id : {TextKey::SecondText_One, TextKey::MinuteText_One, TextKey::HourText_One,
                     TextKey::StatusBarSyncingText_One, TextKey::StatusBarSyncingTimeLeftText_One,
                     TextKey::SyncEngineStoppedStatusText}) {
    EXPECT_EQ(localization_.text(id), u"") << RecordingHost::utf8(textKeyInfo(id).key);
  }
  // An established text answered with its key keeps it, as before.
  answerWith([](const std::u16string& key, bool) { return std::optional<std::u16string>(key); });
  // A second object is needed because localization_ already holds good texts in its cache. Here
  // every key is echoed, the established ones included.
  PanelLocalization echoed(manager_);
  ASSERT_TRUE(echoed.initLocalization());
  // The same echo is treated in two ways: MinuteText keeps its key as text, while the added
  // MinuteText_One is emptied.
  EXPECT_EQ(echoed.text(TextKey::MinuteText), u"$$$/FilesPanel/MinuteText");
  EXPECT_EQ(echoed.text(TextKey::MinuteText_One), u"");
  EXPECT_EQ(localization_.text(TextKey::FileOrFolderAdded_One),
            u"text of $$$/FilesPanel/FileOrFolderAdded_One");
}

}  // namespace
}  // namespace filespanel
