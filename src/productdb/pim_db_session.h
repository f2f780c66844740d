// The session API over the installed-product database: a session owns one open communicator and
// is named by a GUID key; the queries take the key. Sessions live in one process-wide map that
// is guarded, so lookups from several threads are safe.
#pragma once

#include <string>
#include <vector>

namespace filespanel {

enum PIMErrorCode : int {
  kPIMSuccess = 0,
  kPIMMissingArgument = 1,
  kPIMOutOfMemory = 5,
  kPIMDiskError = 6,
  kPIMCorrupt = 7,
  kPIMConstraint = 8,
  kPIMNotFound = 10,
  kPIMAccessRefused = 11,
  kPIMOtherError = 12,
  kPIMBusy = 14,
  kPIMNoSession = 20,
};

int pimErrorForSqliteCode(int sqliteCode);

// The session key on success.
int pimDbCreateSession(bool writable, std::string& key);
int pimDbDestroySession(const std::string& key);
// The installed versions joined by ","; a "," or "\" inside a version is preceded by "\".
int pimDbGetProductInstalledVersions(const std::string& key, const std::string& sapCode,
                                     int familyCode, std::string& versions);
int pimDbGetProductInstallDir(const std::string& key, const std::string& sapCode,
                              const std::string& version, int familyCode, std::string& folder);
int pimDbGetProductBuildVersion(const std::string& key, const std::string& sapCode,
                                const std::string& version, int familyCode, std::string& build);

// Splits a version list at its commas: leading blanks and tabs of each piece are skipped, and a
// backslash keeps the next "," or "\" inside the piece.
std::vector<std::string> splitVersionList(const std::string& list);
std::string joinVersionList(const std::vector<std::string>& versions);

}  // namespace filespanel
