/*
 * Turns questions about installed products into SELECTs on two tables, the product rows and their
 * key/value rows, and reports each answer as a PIM error code. getInstalledVersions takes the
 * versions that have a product row and passes each through isProductVersionInstalled, which
 * fetches the install folder with getMetaValue and looks for it on disk. The queries share one
 * connection, so open must succeed first. The connection keeps only its latest SQLite code, so a
 * failure is mapped before another query runs.
 */
#include "productdb/pim_db_communicator.h"

#include "foundation/file_utils.h"
#include "foundation/text_utils.h"
#include "productdb/pim_db_session.h"
#include "productdb/pim_log.h"

namespace filespanel::PIMWrapper {
namespace {
constexpr const char16_t* kTag = u"PIMDBCommunicator";
}  // namespace

// The text is compared with the ProcessorFamily column, so it must match the stored spelling; the
// schema upgrade writes '64Bit'.
std::string processorFamilyName(int familyCode) { return familyCode == 0 ? "32Bit" : "64Bit"; }

std::string PIMDBCommunicator::databasePath() {
  std::u16string folder;
  if (!GetKnownFolderPath(KnownFolder::kProgramFilesCommon, folder)) return {};
  folder += u"/Quorvin/caps";
  if (!PathExists(folder)) CreateDirectoryPath(folder);
  return NativeToUTF8(folder + u"/qxpim.db");
}

int PIMDBCommunicator::open(bool writable) {
  const std::string path = databasePath();
  if (path.empty()) return kPIMAccessRefused;
  if (database_.initWithDBPath(path, writable)) return kPIMSuccess;
  // SQLite codes 0, 100 and 101 map to kPIMSuccess, so a failed open that left one of them is
  // reported as kPIMOtherError instead.
  int code = pimErrorForSqliteCode(database_.lastResultCode());
  return code == kPIMSuccess ? kPIMOtherError : code;
}

int PIMDBCommunicator::getInstalledVersions(const std::string& sapCode, int familyCode,
                                            std::vector<std::string>& versions) {
  std::vector<PIMRow> rows;
  if (!database_.getMapValuesWithMapInTable(
          {"ProductVersion"},
          {{"SAPCode", sapCode}, {"ProcessorFamily", processorFamilyName(familyCode)}},
          "product_installation_info", rows)) {
    logPIM(kLogError, kTag,
           u"Error in getting installed product versions for sapcode='%s'. Error "
           u"Code: %d",
           UTF8ToNative(sapCode), database_.lastResultCode());
    return pimErrorForSqliteCode(database_.lastResultCode());
  }
  // Cleared only after the query has worked, so an SQLite error leaves the caller's list as it
  // was.
  versions.clear();
  for (PIMRow& row : rows) {
    // A version that fails the check for whatever reason, an SQLite error included, is left out
    // and the loop goes on: with rows 4.1 and 4.2 and only 4.2's folder on disk, the list is
    // {4.2}.
    if (isProductVersionInstalled(sapCode, row["ProductVersion"], familyCode) == kPIMSuccess) {
      versions.push_back(row["ProductVersion"]);
    }
  }
  return versions.empty() ? kPIMNotFound : kPIMSuccess;
}

int PIMDBCommunicator::isProductVersionInstalled(const std::string& sapCode,
                                                 const std::string& version, int familyCode) {
  std::vector<PIMRow> rows;
  if (!database_.getMapValuesWithMapInTable({"Status"},
                                            {{"SAPCode", sapCode},
                                             {"ProductVersion", version},
                                             {"ProcessorFamily", processorFamilyName(familyCode)}},
                                            "product_installation_info", rows)) {
    logPIM(kLogError, kTag,
           u"Error in getting product install status for sapCode='%s' and version='%s'. Error "
           u"Code: %d",
           UTF8ToNative(sapCode), UTF8ToNative(version), database_.lastResultCode());
    return pimErrorForSqliteCode(database_.lastResultCode());
  }
  if (rows.empty()) return kPIMNotFound;
  std::string folder;
  int code = getMetaValue(sapCode, version, familyCode, "InstallDir", folder);
  if (code != kPIMSuccess) return code;
  return !folder.empty() && PathExists(UTF8ToNative(folder)) ? kPIMSuccess : kPIMNotFound;
}

int PIMDBCommunicator::getMetaValue(const std::string& sapCode, const std::string& version,
                                    int familyCode, const std::string& key, std::string& value) {
  std::vector<PIMRow> rows;
  if (!database_.getMapValuesWithMapInTable({"Value"},
                                            {{"SAPCode", sapCode},
                                             {"ProductVersion", version},
                                             {"ProcessorFamily", processorFamilyName(familyCode)},
                                             {"Key", key}},
                                            "product_installation_meta_info", rows)) {
    return pimErrorForSqliteCode(database_.lastResultCode());
  }
  if (rows.empty()) return kPIMNotFound;
  // The version-2 primary key covers all four conditions, so at most one row matches. A NULL value
  // arrives as an empty string with kPIMSuccess, so isProductVersionInstalled has to test the
  // folder for emptiness itself.
  value = rows.front()["Value"];
  return kPIMSuccess;
}

}  // namespace filespanel::PIMWrapper
