/*
 * Keeps open database connections in a guarded map and runs each query on the one its key names.
 * pimDbCreateSession opens the connection before it publishes the key, the queries fetch it with
 * findSession, and pimDbDestroySession takes it out of the map and closes it. The lock covers only
 * the map, not the database work, so a slow open or query does not hold up other sessions.
 * Versions cross this API as one string, which joinVersionList writes and splitVersionList reads
 * back.
 */
#include "productdb/pim_db_session.h"

#include <map>
#include <memory>

#include "foundation/mutex.h"
#include "foundation/text_utils.h"
#include "productdb/pim_db_communicator.h"

namespace filespanel {
namespace {

struct Session {
  PIMWrapper::PIMDBCommunicator communicator;
};

struct SessionMap {
  Mutex mutex;
  std::map<std::string, std::shared_ptr<Session>> sessions GUARDED_BY(mutex);
};

// Process-wide, and destroyed with the library: a host that unloads and loads the plug-in again
// would otherwise lose the map each time. Every session is created and destroyed within one
// lookup, so none is used after the map goes.
SessionMap& sessionMap() {
  static SessionMap map;
  return map;
}

// The returned pointer shares ownership, so the Session object outlives both the lock and a
// removal from the map.
std::shared_ptr<Session> findSession(const std::string& key) {
  SessionMap& map = sessionMap();
  MutexLock hold(map.mutex);
  auto it = map.sessions.find(key);
  return it == map.sessions.end() ? nullptr : it->second;
}

}  // namespace

// The numbers are SQLite's primary result codes: 100 and 101 stand for a row and the end of a
// statement, not for errors, so they count as success. A code with no case, such as 6 for a locked
// table, becomes kPIMOtherError.
int pimErrorForSqliteCode(int sqliteCode) {
  switch (sqliteCode) {
    case 0:
    case 100:
    case 101:
      return kPIMSuccess;
    case 7:
      return kPIMOutOfMemory;
    case 10:
    case 13:
    case 26:
      return kPIMDiskError;
    case 11:
      return kPIMCorrupt;
    case 19:
      return kPIMConstraint;
    case 12:
    case 16:
      return kPIMNotFound;
    case 3:
    case 8:
    case 14:
    case 23:
      return kPIMAccessRefused;
    case 5:
      return kPIMBusy;
    default:
      return kPIMOtherError;
  }
}

int pimDbCreateSession(bool writable, std::string& key) {
  std::u16string guid;
  if (!CreateGUIDString(guid)) return kPIMOtherError;
  auto session = std::make_shared<Session>();
  int code = session->communicator.open(writable);
  if (code != kPIMSuccess) return code;  // the session is destroyed with its communicator
  // Set only once the database is open, so a failed call leaves the caller's key unchanged.
  key = NativeToUTF8(guid);
  SessionMap& map = sessionMap();
  MutexLock hold(map.mutex);
  map.sessions[key] = std::move(session);
  return kPIMSuccess;
}

int pimDbDestroySession(const std::string& key) {
  std::shared_ptr<Session> session;
  {
    SessionMap& map = sessionMap();
    MutexLock hold(map.mutex);
    auto it = map.sessions.find(key);
    if (it == map.sessions.end()) return kPIMNoSession;
    // Moved out under the lock and closed after it, since closing can retry and touch the disk.
    session = std::move(it->second);
    map.sessions.erase(it);
  }
  session->communicator.close();
  return kPIMSuccess;
}

int pimDbGetProductInstalledVersions(const std::string& key, const std::string& sapCode,
                                     int familyCode, std::string& versions) {
  std::shared_ptr<Session> session = findSession(key);
  if (!session) return kPIMNoSession;
  // The key is checked first, so an unknown session with an empty product code answers
  // kPIMNoSession.
  if (sapCode.empty()) return kPIMMissingArgument;
  std::vector<std::string> found;
  int code = session->communicator.getInstalledVersions(sapCode, familyCode, found);
  if (code == kPIMSuccess) versions = joinVersionList(found);
  return code;
}

int pimDbGetProductInstallDir(const std::string& key, const std::string& sapCode,
                              const std::string& version, int familyCode, std::string& folder) {
  std::shared_ptr<Session> session = findSession(key);
  if (!session) return kPIMNoSession;
  if (sapCode.empty() || version.empty()) return kPIMMissingArgument;
  return session->communicator.getMetaValue(sapCode, version, familyCode, "InstallDir", folder);
}

int pimDbGetProductBuildVersion(const std::string& key, const std::string& sapCode,
                                const std::string& version, int familyCode, std::string& build) {
  std::shared_ptr<Session> session = findSession(key);
  if (!session) return kPIMNoSession;
  if (sapCode.empty() || version.empty()) return kPIMMissingArgument;
  return session->communicator.getMetaValue(sapCode, version, familyCode, "BuildVersion", build);
}

std::vector<std::string> splitVersionList(const std::string& list) {
  std::vector<std::string> versions;
  std::string piece;
  bool atStart = true;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (atStart && (c == ' ' || c == '\t')) continue;
    atStart = false;
    // Only "\," and "\\" are escapes; a backslash before another character or at the end stays as
    // it is. The list "a\,b,c" gives "a,b" and "c".
    if (c == '\\' && i + 1 < list.size() && (list[i + 1] == ',' || list[i + 1] == '\\')) {
      piece += list[++i];
    } else if (c == ',') {
      versions.push_back(piece);
      piece.clear();
      atStart = true;
    } else {
      piece += c;
    }
  }
  // A comma has already pushed the piece before it, so the list "a," gives just "a" and an empty
  // list gives no piece.
  if (!piece.empty() || !atStart) versions.push_back(piece);
  return versions;
}

std::string joinVersionList(const std::vector<std::string>& versions) {
  std::string list;
  for (size_t i = 0; i < versions.size(); ++i) {
    if (i > 0) list += ',';
    for (char c : versions[i]) {
      // The version "1,2\3" is written as "1\,2\\3".
      if (c == ',' || c == '\\') list += '\\';
      list += c;
    }
  }
  return list;
}

}  // namespace filespanel
