// PIMDBCommunicator: answers questions about installed products (their versions, install folders
// and build versions) over one PIMSqlite connection to the installer's product database
// (<common program files>/Quorvin/caps/qxpim.db). Not thread-safe: owned by one session.
#pragma once

#include <string>
#include <vector>

#include "productdb/pim_sqlite.h"

namespace filespanel::PIMWrapper {

// "32Bit" for code 0, "64Bit" for any other code.
std::string processorFamilyName(int familyCode);

class PIMDBCommunicator {
 public:
  // The database file's path in UTF-8 ("caps" is created when missing); empty when the program
  // files folder is unknown.
  static std::string databasePath();

  // Opens the database; a PIM error code.
  int open(bool writable);
  void close() { database_.closeDB(); }

  // The installed versions of a product: every version with a row, an "InstallDir" meta value
  // and that folder on disk. A PIM error code; 10 when none.
  int getInstalledVersions(const std::string& sapCode, int familyCode,
                           std::vector<std::string>& versions);
  // 0 when the version has a row, an install folder value and that folder exists; else 10 or the
  // mapped SQLite error.
  int isProductVersionInstalled(const std::string& sapCode, const std::string& version,
                                int familyCode);
  // A product meta value ("InstallDir", "BuildVersion", ...); 10 when there is none.
  int getMetaValue(const std::string& sapCode, const std::string& version, int familyCode,
                   const std::string& key, std::string& value);

 private:
  PIMSqlite database_;
};

}  // namespace filespanel::PIMWrapper
