// Folder names built from cloud names and e-mails: the fixed forms, and outside names that must
// stay one plain path component.
#include "store/sync_folder_names.h"

#include <gtest/gtest.h>

#include "log_format.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

std::string shown(const std::u16string& text) { return standin::toDisplayUtf8(text); }

// No separator, no control character, no lone surrogate, and not a dot name.
bool isPlainComponent(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      return false;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

TEST(SyncFolderNamesTest, CloudNamesGiveTheirFolderNames) {
  struct Case {
    std::u16string cloudName, expected;
  };
  const Case cases[] = {
      {u"Tessary", u"Tessary Files"},
      {u"Acme", u"Tessary Files (Acme)"},
      {u"tessary", u"Tessary Files (tessary)"},  // the comparison is exact
      {u"", u""},                                // no cloud name, no folder name
      // Plain names, however unusual, stay exactly as given.
      {u"Acme's 100% \"R&D\" \\ ünïcødé \U0001F600",
       u"Tessary Files (Acme's 100% \"R&D\" \\ ünïcødé \U0001F600)"},
      {u"..", u"Tessary Files (..)"},
      // Anything that could end the component or the line is replaced.
      {u"../../etc", u"Tessary Files (.._.._etc)"},
      {u"a/b", u"Tessary Files (a_b)"},
      {std::u16string(u"nul\0x", 5), u"Tessary Files (nul_x)"},
      {u"line\nbreak\r\t\x7f\x85\u2028", u"Tessary Files (line_break_____)"},
      {std::u16string(u"lone ") + char16_t(0xD800) + u" low " + char16_t(0xDC00),
       u"Tessary Files (lone _ low _)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.cloudName));
    const std::u16string name = syncFolderNameForCloud(c.cloudName);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(isPlainComponent(name), !c.cloudName.empty());
  }
}

TEST(SyncFolderNamesTest, NamingByIdKeepsThePublicFolderForThePublicCloud) {
  EXPECT_EQ(syncFolderNameForCloudId(kPublicCloudId, u"Tessary"), u"Tessary Files");
  EXPECT_EQ(syncFolderNameForCloudId(kPublicCloudId, u"Anything"), u"Tessary Files");
  // An enterprise cloud named like the product still gets a folder of its own.
  EXPECT_EQ(syncFolderNameForCloudId(u"C1", u"Tessary"), u"Tessary Files (Tessary)");
  EXPECT_EQ(syncFolderNameForCloudId(u"C1", u"Acme"), u"Tessary Files (Acme)");
  EXPECT_EQ(syncFolderNameForCloudId(u"C/1", u""), u"Tessary Files (C_1)");
  EXPECT_EQ(syncFolderNameWithCloudId(u"C/1", u"a/b"), u"Tessary Files (a_b) (C_1)");
}

TEST(SyncFolderNamesTest, OtherUsersFoldersAreNamedAfterTheirEmail) {
  struct Case {
    std::u16string email, accountType, expected;
  };
  const Case cases[] = {
      {u"ann@example.com", u"type1", u"ann@example.com Tessary Files"},
      {u"ann@example.com", u"type2", u"ann@example.com Tessary Files (enterprise)"},
      {u"ann@example.com", u"type3", u"ann@example.com Tessary Files (enterprise)"},
      {u"ann@example.com", u"TYPE2", u"ann@example.com Tessary Files"},
      {u"../ann/\n@x", u"type1", u".._ann__@x Tessary Files"},
      {u"", u"type1", u"Unknown user Tessary Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.email) + " " + shown(c.accountType));
    const std::u16string name = otherUserFolderName(c.email, u"Tessary Files", c.accountType);
    EXPECT_EQ(name, c.expected);
    EXPECT_TRUE(isPlainComponent(name));
  }
}

}  // namespace
}  // namespace filespanel
