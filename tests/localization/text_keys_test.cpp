/*
 * Checks the two tables of localization keys, the lookup of a single row and the list of keys
 * requested in bulk. The first test walks both tables row by row, and the others pin chosen keys,
 * their defaults and their place in or out of the bulk request. The comparisons use whole key
 * strings, default included, so changing a default in a table also means changing it here.
 */
#include "localization/text_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

// Each row's key must be the prefix, the row's own name, then nothing or "=" and a default, so a
// typo in either the name or the key shows up here.
TEST(TextKeys, EveryKeyNamesItsOwnTextAndIsUnique) {
  std::set<std::u16string> keys;
  auto check = [&](const TextKeyInfo& row) {
    std::u16string key = row.key;
    SCOPED_TRACE(RecordingHost::utf8(key));
    // One key is spelt with a different prefix, and the check expects exactly that spelling for
    // that row.
    std::u16string prefix =
        row.id == TextKey::Mask_NoStorageAvailable ? u"$$$/FilesPAnel/" : u"$$$/FilesPanel/";
    std::u16string named = prefix + row.name;
    // A match means the key is at least as long as the prefix and name, so the index in the next
    // check stays in range. ASSERT leaves just the lambda, and the loops go on with the next row.
    ASSERT_EQ(key.compare(0, named.size(), named), 0);
    EXPECT_TRUE(key.size() == named.size() || key[named.size()] == u'=');
    // The set is shared by both loops, so a key that stands in both tables fails here too.
    EXPECT_TRUE(keys.insert(key).second);
  };
  for (const TextKeyInfo& row : kMainTextKeys) check(row);
  for (const TextKeyInfo& row : kPreferenceTextKeys) check(row);
}

TEST(TextKeys, DefaultsTravelWithTheirKeys) {
  EXPECT_EQ(std::u16string(textKeyInfo(TextKey::Title).key), u"$$$/FilesPanel/Title=Files");
  EXPECT_EQ(std::u16string(textKeyInfo(TextKey::PublicCloudName).key),
            u"$$$/FilesPanel/PublicCloudName=Tessary");
  EXPECT_EQ(std::u16string(textKeyInfo(TextKey::DecimalSeperator).key),
            u"$$$/FilesPanel/DecimalSeperator=.");
  EXPECT_EQ(std::u16string(textKeyInfo(TextKey::SyncVersionText).key),
            u"$$$/FilesPanel/SyncVersionText=Sync Version");
}

TEST(TextKeys, BulkRequestHoldsTheBulkKeysOfBothListsThenHomeFeed) {
  auto bulk = bulkRequestKeys();
  ASSERT_FALSE(bulk.empty());
  EXPECT_EQ(bulk.front(), u"$$$/FilesPanel/Title=Files");
  EXPECT_EQ(bulk.back(), u"$$$/FilesPanel/PreferencesHomeFeed=Home Feed");
  // The set answers membership; the order of the request is checked through its first and last key
  // above.
  std::set<std::u16string> inBulk(bulk.begin(), bulk.end());
  for (const char16_t* alone :
       {u"$$$/FilesPanel/LoadTimeDelayHeading", u"$$$/FilesPanel/ResumingText",
        u"$$$/FilesPanel/SyncErr_FolderMissingHeader", u"$$$/FilesPanel/SyncErr_Ok",
        u"$$$/FilesPanel/MultipleItemsUpdated", u"$$$/FilesPanel/SyncVersionText=Sync Version",
        u"$$$/FilesPanel/NetworkDriveErrorConfirmationText"}) {
    EXPECT_EQ(inBulk.count(alone), 0u) << RecordingHost::utf8(alone);
  }
  for (const char16_t* together :
       {u"$$$/FilesPAnel/Mask_NoStorageAvailable", u"$$$/FilesPanel/DecimalSeperator=.",
        u"$$$/FilesPanel/PreferencesNotifyArea", u"$$$/FilesPanel/DirectoryChanging",
        u"$$$/FilesPanel/ManageStorageLink"}) {
    EXPECT_EQ(inBulk.count(together), 1u) << RecordingHost::utf8(together);
  }
}

}  // namespace
}  // namespace filespanel
