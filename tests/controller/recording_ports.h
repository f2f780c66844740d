// RecordingPorts: the features' ports to the subsystems built beside them (folders, stored
// records, folder decorations, dialogs, files service, preferences, sign-in tasks), as one test
// double that records every call ("name:cloud:args") and answers from settings the test makes.
// bindTo() binds it in place of every such port of a controller. Thread-safe.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "panel_features_probe.h"
#include "recording_host.h"
#include "session/panel_screens.h"
#include "session/recent_file_lists.h"
#include "session/sign_in_tasks.h"
#include "session/user_folders.h"
#include "sync/sync_links.h"

namespace filespanel {

// Most overrides append one line of text to calls_ through record() and then answer from a public
// setting, so a test sets the answers, lets the controller run and reads the lines back with
// calls() or callsOf(). The four lookups of stored status, folder paths and recent files answer
// from maps and leave no line. storedStatus works both ways: a stored status is what later reads
// return. The object has to be owned by a shared_ptr before it is bound, because binding calls
// shared_from_this().
class RecordingPorts : public SyncFolders,
                       public SyncRecordStore,
                       public FolderDecorations,
                       public SyncErrorDialogs,
                       public FilesServiceEvents,
                       public PreferenceStore,
                       public SignInTasks,
                       public UserFolders,
                       public PanelScreens,
                       public RecentFileLists,
                       public std::enable_shared_from_this<RecordingPorts> {
 public:
  // The probe comes by value but holds references, so the bindings land in the graph itself. On an
  // object that no shared_ptr owns, shared_from_this() throws std::bad_weak_ptr.
  void bindTo(testing::PanelFeaturesProbe features) {
    SyncLinks& links = features.syncLinks;
    // This constructor shares ownership of the whole double while pointing at one of its bases.
    // Every port pointer therefore uses the same reference count, and any one of them keeps the
    // entire object alive.
    links.folders.bind(std::shared_ptr<SyncFolders>(shared_from_this(), this));
    links.records.bind(std::shared_ptr<SyncRecordStore>(shared_from_this(), this));
    links.decorations.bind(std::shared_ptr<FolderDecorations>(shared_from_this(), this));
    links.dialogs.bind(std::shared_ptr<SyncErrorDialogs>(shared_from_this(), this));
    links.filesService.bind(std::shared_ptr<FilesServiceEvents>(shared_from_this(), this));
    links.preferences.bind(std::shared_ptr<PreferenceStore>(shared_from_this(), this));
    // Replaces the runner the session calls; bindScreensAndFolders() alone leaves it in place.
    features.session.bindSignInTasks(std::shared_ptr<SignInTasks>(shared_from_this(), this));
    bindScreensAndFolders(features);
  }
  // Only the ports of the features not built yet, with the real sign-in tasks kept.
  void bindScreensAndFolders(testing::PanelFeaturesProbe features) {
    // Folders go to both the session and the sign-in runner, and screens to both the runner and
    // the notifications, so calls from either side end up in the same list.
    const std::shared_ptr<UserFolders> folders(shared_from_this(), this);
    const std::shared_ptr<PanelScreens> screens(shared_from_this(), this);
    features.session.bindFolders(folders);
    features.signIn.bindFolders(folders);
    features.signIn.bindScreens(screens);
    features.notifications.bindScreens(screens);
    features.notifications.bindRecentFiles(
        std::shared_ptr<RecentFileLists>(shared_from_this(), this));
  }
  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) override {
    // Recorded before the lock is taken: record() locks mutex_ itself and std::mutex is not
    // recursive, so the reverse order would deadlock. It also means that refused calls are listed.
    // On false, path stays untouched.
    record(u"ensureSyncFolder", cloudId);
    std::lock_guard<std::mutex> lock(mutex_);
    if (folderFails) return false;
    // Folders go below the test's own root; without one there is no folder to give.
    if (folderRoot.empty()) return false;
    // With folderRoot "/tmp/t" and cloud "c1" the path is "/tmp/t/c1", and a real directory is
    // made there.
    path = folderRoot + u"/" + cloudId;
    // The error_code overload reports a file system error without throwing. The answer is true
    // regardless, so a test that wants a failure sets folderFails.
    std::error_code ignored;
    std::filesystem::create_directories(testing::RecordingHost::utf8(path), ignored);
    return true;
  }
  bool needsFolderRelocation() override {
    record(u"needsFolderRelocation", u"");
    return needsRelocation;
  }
  bool relocateSyncFolders() override {
    record(u"relocateSyncFolders", u"");
    return relocationSucceeds;
  }
  void openSyncFolder(const std::u16string& cloudId) override {
    record(u"openSyncFolder", cloudId);
  }
  void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) override {
    record(u"showPathInSyncFolder", cloudId, path);
  }
  // Leaves no line in calls(). For an unknown cloud, status is not touched; an entry holding empty
  // text still counts as found.
  StoreRead readSyncStatus(const std::u16string& cloudId, std::u16string& status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = storedStatus.find(cloudId);
    if (it == storedStatus.end()) return StoreRead::kNone;
    status = it->second;
    return StoreRead::kFound;
  }
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) override {
    record(u"storeSyncStatus", cloudId, status);
    std::lock_guard<std::mutex> lock(mutex_);
    storedStatus[cloudId] = status;
  }
  StoreRead readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the lookup, so misses count too.
    ++singleFolderReads;
    auto it = folderPaths.find(cloudId);
    if (it == folderPaths.end()) return StoreRead::kNone;
    path = it->second;
    return StoreRead::kFound;
  }
  bool readSyncFolderPaths(std::map<std::u16string, std::u16string>& paths) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // False tells the caller that no joint read took place, and paths keeps its content. Otherwise
    // the whole map is replaced, not merged.
    if (!readsFolderPathsTogether) return false;
    paths = folderPaths;
    return true;
  }
  void setFolderIconOnline(const std::u16string& cloudId, const std::u16string& path) override {
    record(u"setFolderIconOnline", cloudId, path);
  }
  void setFolderIconOffline(const std::u16string& cloudId, const std::u16string& path) override {
    record(u"setFolderIconOffline", cloudId, path);
  }
  void createFavorite(const std::u16string& cloudId, const std::u16string& path) override {
    record(u"createFavorite", cloudId, path);
  }
  void showFolderCreationFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                      const std::u16string& name,
                                      const std::u16string& location) override {
    // Reason "r", name "Docs" and location "/a" for cloud "c1" read "c1:r,Docs,/a" in callsOf().
    // Empty parts keep their commas.
    record(u"showFolderCreationFailedDialog", cloudId, reason + u"," + name + u"," + location);
  }
  void showFolderRestoreFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                     const std::u16string& name,
                                     const std::u16string& location) override {
    record(u"showFolderRestoreFailedDialog", cloudId, reason + u"," + name + u"," + location);
  }
  void showFolderMissingDialog(const std::u16string& cloudId, const std::u16string& reason,
                               const std::u16string& name,
                               const std::u16string& location) override {
    record(u"showFolderMissingDialog", cloudId, reason + u"," + name + u"," + location);
  }
  bool restoreOnMoveError(const std::u16string& cloudId, const std::u16string& cloudName) override {
    record(u"restoreOnMoveError", cloudId, cloudName);
    return restoreSucceeds;
  }
  void showMoveFailure(const std::u16string& cloudId) override {
    record(u"showMoveFailure", cloudId);
  }
  void announceCloudList() override { record(u"announceCloudList", u""); }
  void reportSyncSwitchResult(const std::u16string& cloudId, SyncSwitch which,
                              SwitchOutcome outcome) override {
    // A successful enable for "c1" gives "c1:enable,ok".
    record(u"reportSyncSwitchResult", cloudId,
           std::u16string(which == SyncSwitch::kEnable ? u"enable" : u"disable") +
               (outcome == SwitchOutcome::kSucceeded ? u",ok" : u",failed"));
  }
  void loadPreferences() override { record(u"loadPreferences", u""); }
  void runSignInTasks() override { record(u"runSignInTasks", u""); }
  bool initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                          const std::u16string& bucketId) override {
    std::u16string names;
    for (const auto& [id, name] : clouds) names += (names.empty() ? u"" : u",") + id;
    // The user id takes the cloud's place and only the cloud ids are listed, not their names. User
    // "u1" with email "m", bucket "b" and clouds "c1" and "c2" gives "u1:m,b,c1,c2"; without
    // clouds the text ends in a comma.
    record(u"initFoldersForUser", user.userId, user.email + u"," + bucketId + u"," + names);
    return foldersInitialize;
  }
  bool updateCurrentUserCloudsData(const CloudNames&) override {
    record(u"updateCurrentUserCloudsData", u"");
    return true;
  }
  void hideSyncFolders(const std::vector<std::u16string>& cloudIds) override {
    std::u16string ids;
    for (const auto& id : cloudIds) ids += (ids.empty() ? u"" : u",") + id;
    // The ids are arguments and the cloud part is empty, so callsOf() returns ":c1,c2" for two
    // clouds and an empty string for an empty list.
    record(u"hideSyncFolders", u"", ids);
  }
  void showGlobalErrorScreen() override { record(u"showGlobalErrorScreen", u""); }
  void showErrorList(const std::u16string& cloudId) override { record(u"showErrorList", cloudId); }
  RecentFiles recentFiles(const std::u16string& cloudId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = recent.find(cloudId);
    return it == recent.end() ? RecentFiles{} : it->second;
  }

  // Returns a copy, so a test can walk it while other threads go on recording.
  std::vector<std::u16string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The calls of one name, each as "cloud:args".
  std::vector<std::u16string> callsOf(const std::u16string& name) const {
    std::vector<std::u16string> matching;
    for (const std::u16string& call : calls()) {
      // The colon in the prefix keeps a name from matching a longer one that starts the same way.
      // Searching back from position 0 tests only the start of the text.
      if (call.rfind(name + u":", 0) == 0) matching.push_back(call.substr(name.size() + 1));
    }
    return matching;
  }
  // Drops the recorded lines only; settings, stored statuses and singleFolderReads stay.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  // Settings, written by the test before the controller runs.
  std::u16string folderRoot;
  bool folderFails = false;
  // This flag and the next three are read without mutex_, so changing them while controller
  // threads run would be a data race.
  bool needsRelocation = false;
  bool relocationSucceeds = true;
  bool restoreSucceeds = true;
  bool foldersInitialize = true;
  std::map<std::u16string, RecentFiles> recent;
  std::map<std::u16string, std::u16string> storedStatus;
  std::map<std::u16string, std::u16string> folderPaths;
  bool readsFolderPathsTogether = false;
  int singleFolderReads = 0;  // readSyncFolderPath calls

 private:
  // Callers must not hold mutex_. Empty args drop their colon as well: "openSyncFolder:c1" against
  // "showPathInSyncFolder:c1:/a". An empty argument thus looks the same as none.
  void record(const std::u16string& name, const std::u16string& cloudId,
              const std::u16string& args = u"") {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(name + u":" + cloudId + (args.empty() ? u"" : u":" + args));
  }
  // Mutable so that the const calls() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::u16string> calls_;
};

}  // namespace filespanel
