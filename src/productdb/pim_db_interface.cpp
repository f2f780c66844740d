/*
 * Answers version and build questions through short-lived read-only sessions, turning PIM error
 * codes into empty results or false. getLatestSyncEngineVersion opens a session, lists the
 * versions, closes it and picks the highest; getSyncEngineDisplayName runs that lookup first and
 * then opens a second session for the build version of the one found. A session key may be
 * destroyed only after the last query that uses it.
 */
#include "productdb/pim_db_interface.h"

#include "foundation/log_sink.h"
#include "foundation/text_utils.h"
#include "productdb/pim_db_session.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"PIMDBInterface";
// Upper-cased before it is compared, so it gives family code 0 and the sync engine is looked up
// among the "32Bit" rows alone.
constexpr const char16_t* kSyncEnginePlatform = u"win32";

}  // namespace

int processorFamilyCodeForPlatform(const std::u16string& platform) {
  const std::u16string upper = ToUpperCase(platform);
  return upper == u"WIN32" || upper == u"OSX10" || upper == u"OSX" ? 0 : 1;
}

std::vector<std::u16string> getInstalledProductVersions(LogFn log, const std::string& sessionKey,
                                                        const std::string& productCode,
                                                        const std::u16string& platform) {
  std::string list;
  int code = pimDbGetProductInstalledVersions(sessionKey, productCode,
                                              processorFamilyCodeForPlatform(platform), list);
  std::vector<std::u16string> versions;
  if (code != kPIMSuccess) {
    // No installed version is an ordinary answer, so it gives an empty list without a log line.
    if (code != kPIMNotFound) {
      writeLog(log, kLogError, kComponentPanel, kTag,
               u"pimDbGetProductInstalledVersions returned error = %d", code);
    }
    return versions;
  }
  // Undoes the escaping of joinVersionList, so a comma inside a version does not cut it in two.
  for (const std::string& version : splitVersionList(list)) {
    versions.push_back(UTF8ToNative(version));
  }
  return versions;
}

std::u16string getProductBuildVersion(LogFn log, const std::string& sessionKey,
                                      const std::string& productCode, const std::u16string& version,
                                      const std::u16string& platform) {
  std::string build;
  int code = pimDbGetProductBuildVersion(sessionKey, productCode, NativeToUTF8(version),
                                         processorFamilyCodeForPlatform(platform), build);
  if (code != kPIMSuccess) {
    writeLog(log, kLogError, kComponentPanel, kTag,
             u"pimDbGetProductBuildVersion returned error = %d", code);
    return {};
  }
  return UTF8ToNative(build);
}

bool getLatestSyncEngineVersion(LogFn log, std::u16string& version) {
  std::string key;
  int code = pimDbCreateSession(false, key);
  if (code != kPIMSuccess) {
    // The lookup goes on with the failed session, whose queries then answer "no session".
    writeLog(log, kLogError, kComponentPanel, kTag, u"pimDbCreateSession returned error = %d",
             code);
  }
  std::vector<std::u16string> versions =
      getInstalledProductVersions(log, key, kSyncEngineProductCode, kSyncEnginePlatform);
  // Also runs when the session could not be created: key is then still empty, and the call just
  // answers kPIMNoSession.
  pimDbDestroySession(key);
  if (versions.empty()) return false;
  std::u16string latest = versions.front();
  for (size_t i = 1; i < versions.size(); ++i) {
    // A result of 1 is taken to mean that the second version is the higher; on a tie the earlier
    // one stays.
    if (CompareVersions(latest, versions[i]) == 1) latest = versions[i];
  }
  version = latest;
  return true;
}

bool getSyncEngineDisplayName(LogFn log, std::u16string& name) {
  std::u16string version;
  if (!getLatestSyncEngineVersion(log, version)) return false;
  std::string key;
  int code = pimDbCreateSession(false, key);
  if (code != kPIMSuccess) {
    writeLog(log, kLogError, kComponentPanel, kTag, u"pimDbCreateSession returned error = %d",
             code);
  }
  std::u16string build =
      getProductBuildVersion(log, key, kSyncEngineProductCode, version, kSyncEnginePlatform);
  pimDbDestroySession(key);
  // Empty covers both a failed lookup and an empty stored value; name keeps its old content in
  // either case.
  if (build.empty()) return false;
  name = u"Tessary Sync " + build;
  return true;
}

}  // namespace filespanel
