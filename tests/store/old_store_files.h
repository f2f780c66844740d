// Files as older releases left them: the sync engine's own database (version 0) and filesync.db
// at an older version, with quotes and "%" in every name and path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raw_db.h"
#include "store/file_sync_schema.h"

namespace filespanel::testing {

// The sync engine's own database (version 0), with or without a users table.
inline void writeEngineDatabase(const std::filesystem::path& file, bool withUsers) {
  RawDb raw(file);
  ASSERT_EQ(raw.exec("CREATE TABLE folders (cloud_id TEXT, user_id TEXT, path TEXT, cloud_name "
                     "TEXT, extra TEXT);"
                     "CREATE TABLE custom_folder_locations (user_id TEXT, path TEXT, extra TEXT);"
                     "CREATE TABLE engine_state (x TEXT);"
                     "INSERT INTO folders VALUES ('public', 'o''neil%', "
                     "'/home/o''neil/Tessary Files (100%)', 'old name', 'e');"
                     "INSERT INTO folders VALUES ('6F9619FF-8B86-D011-B42D-00CF4FC964FF', "
                     "'o''neil%', '/home/o''neil/Acme''s 50% Files', 'Acme''s 50%', 'e');"
                     "INSERT INTO custom_folder_locations VALUES ('o''neil%', "
                     "'/data/it''s %s mine', 'e');"),
            "");
  if (withUsers) {
    ASSERT_EQ(raw.exec("CREATE TABLE users (user_id TEXT PRIMARY KEY, user_email TEXT, "
                       "user_account_type TEXT);"
                       "INSERT INTO users VALUES ('o''neil%', 'o''neil@x.com', 'type2');"),
              "");
  }
}

// A filesync.db at `version`, grown from the engine's database by the lists of each version.
inline void writeStoreAtVersion(const std::filesystem::path& file, int version) {
  writeEngineDatabase(file, true);
  RawDb raw(file);
  const auto lists = migrationStatements();
  for (int v = 1; v <= version; ++v) {
    for (const std::string& statement : lists[static_cast<size_t>(v - 1)]) {
      ASSERT_EQ(raw.exec(statement), "") << statement;
    }
    if (v == 1) {
      ASSERT_EQ(raw.exec("UPDATE folders SET sync_status='on' WHERE cloud_id<>"
                         "'00000000-0000-0000-0000-000000000000'"),
                "");
    }
  }
}

}  // namespace filespanel::testing
