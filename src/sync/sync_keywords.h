// The sync engine's major- and minor-state keywords and their codes.
//
// The tables are fixed when first used and never change afterwards, so lookups need no lock. A
// keyword that is not in a table reads as code 0 ("disabled" as a major state, "unconfigured" as
// a minor one) without being added: the engine's text cannot grow the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace filespanel {

enum MajorStateCode : int32_t {
  kMajorDisabled = 0,
  kMajorStopped = 1,
  kMajorSyncing = 2,
  kMajorIdle = 3,
  kMajorError = 4,
};

// The minor codes the rules name; the table in the .cpp holds every keyword.
enum MinorStateCode : int32_t {
  kMinorUnconfigured = 0,
  kMinorDisabled = 1,
  kMinorEnabled = 2,
  kMinorAuth = 3,
  kMinorProxy = 4,
  kMinorConnectivity = 5,
  kMinorDbInconsistent = 8,
  kMinorDbCorrupt = 9,
  kMinorBadServerVer = 10,
  kMinorMemoryFull = 11,
  kMinorAccessDenied = 12,
  kMinorUserBlacklisted = 16,
  kMinorClientIdNotWhitelisted = 17,
  kMinorLocalFolderMissing = 18,
  kMinorLocalFolderInaccessible = 19,
  kMinorStarting = 20,
  kMinorAnalyzing = 21,
  kMinorTransferring = 22,
  kMinorComplete = 23,
  kMinorItemErrors = 24,
  kMinorLocalQuota = 25,
  kMinorRemoteQuota = 26,
  kMinorLocalError = 27,
  kMinorServerError = 28,
  kMinorDoesNotExist = 29,
  kMinorTooManyJobs = 30,
  kMinorTooManyUsers = 31,
  kMinorLocalPathConflict = 32,
  kMinorRemotePathConflict = 33,
  kMinorFailure = 34,
  kMinorProxyAuthBad = 35,
  kMinorTempServerErr = 36,
  kMinorLocalErr = 37,
  kMinorServerErr = 38,
  kMinorUserStop = 39,
  kMinorBadServerErr = 40,
  kMinorDiskFull = 41,
};

int32_t majorStateCode(const std::u16string& keyword);
int32_t minorStateCode(const std::u16string& keyword);
// True when the minor table holds the keyword (unlike a lookup, which cannot tell an unknown
// keyword from "unconfigured").
bool isMinorStateKeyword(const std::u16string& keyword);

// Number of keywords in each table (for tests that check the tables stay fixed).
size_t majorKeywordCount();
size_t minorKeywordCount();

}  // namespace filespanel
