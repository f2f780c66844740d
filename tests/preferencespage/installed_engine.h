// Writes the installer's product database under a test's program-files folder with one installed
// version of the sync engine, so that its display name can be found.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "productdb/pim_sqlite.h"
#include "raw_db.h"

namespace filespanel::testing {

inline void installSyncEngine(const std::filesystem::path& programFiles, const std::string& build) {
  const std::filesystem::path db = programFiles / "Quorvin/caps/qxpim.db";
  const std::filesystem::path folder = programFiles / "Quorvin/DRFW";
  std::filesystem::create_directories(db.parent_path());
  std::filesystem::create_directories(folder);
  std::ofstream(db).close();
  {
    PIMSqlite schema;
    ASSERT_TRUE(schema.initWithDBPath(db.string(), true));
  }
  RawDb raw(db);
  const std::string row = "'DRFW', '5.1.0', '32Bit'";
  ASSERT_EQ(
      raw.exec("INSERT INTO product_installation_info VALUES (" + row + ", 1);" +
               "INSERT INTO product_installation_meta_info VALUES (" + row + ", 'InstallDir', '" +
               folder.string() + "');" + "INSERT INTO product_installation_meta_info VALUES (" +
               row + ", 'BuildVersion', '" + build + "');"),
      "");
}

}  // namespace filespanel::testing
