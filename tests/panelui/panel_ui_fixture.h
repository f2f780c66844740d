// A signed-in user of the public cloud whose sync folder is a real folder in a place the user
// chose under the test's home, recorded in filesync.db, with the panel UI's start-up texts given
// placeholders so that the dialogs' replacements show. Sleeps of the waits are recorded, not slept.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../controller/controller_fixture.h"
#include "foundation/clock.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {

inline constexpr const char16_t* kPublic = kPublicCloudIdentifier;

class PanelUiTest : public ControllerTest {
 protected:
  PanelUiTest() {
    localizedTexts = {
        {u"$$$/FilesPanel/SyncErr_FolderMissingHeader", u"@#<name>@# is missing"},
        {u"$$$/FilesPanel/SyncErr_FolderMissing", u"@#<name>@# was in @#<location>@#"},
        {u"$$$/FilesPanel/SyncErr_FolderRestoreFailedHeader", u"@#<name>@# not restored"},
        {u"$$$/FilesPanel/SyncErr_FolderRestoreFailed", u"@#<name>@# stays out of @#<location>@#"},
        {u"$$$/FilesPanel/SyncErr_CleanUpFailedText", u"Remove @#<location>@# yourself"},
    };
  }
  void SetUp() override {
    ControllerTest::SetUp();
    // What the panel opens is written down, not shown on the desktop.
    const std::filesystem::path opener = home.path() / "opener.sh";
    {
      std::ofstream script(opener);
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (home.path() / "opened.txt").string()
             << "\"\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("FILESPANEL_OPENER", opener.c_str(), 1);
    Clock::setSleepHookForTesting([this](Milliseconds nominal) {
      std::lock_guard<std::mutex> lock(mutex);
      sleeps.push_back(nominal);
    });
    signInAndLaunch();
    lifecycle().setAuthorized(true);
    session().markSignInComplete();
    cloudModel().updateClouds(true, false);
    FileSyncDataManager& store = features().store;
    ASSERT_TRUE(store.isReady());
    store.setCurrentUser(u"a@b.test", u"user-1", u"free");
    ASSERT_TRUE(
        store.addNewRecordInUserBucketMappingTable(kPublic, u"Tessary", u"bucket-1", u"on"));
    syncFolder = home.path() / "sync" / "Tessary Files";
    std::filesystem::create_directories(syncFolder);
    ASSERT_TRUE(store.addNewRecordInBucketTable(u"bucket-1", home.u16(u"sync/Tessary Files")));
    // The user chose the folder's place, so it is where it belongs.
    ASSERT_TRUE(store.addNewRecordInCustomFolderLocationsTable(kPublic, home.u16(u"sync")));
    preferences().setCloudPreference(kPublic, {u"on", home.u16(u"sync/Tessary Files")});
    // The engine has reported the cloud's space, so its states show as they are.
    syncStates().update(kPublic, [](CloudSyncState& state) {
      state.totalSpace = int64_t{10} << 30;
      state.usedSpace = int64_t{1} << 30;
    });
    host.clear();
  }
  void TearDown() override {
    Clock::setSleepHookForTesting(nullptr);
    unsetenv("FILESPANEL_OPENER");
  }
  // Every text the panel handed to the desktop's opener, in order, once `count` arrived (the
  // opener may still run when the panel's call returns) or a few seconds passed.
  std::vector<std::string> opened(size_t count) {
    std::vector<std::string> lines;
    for (int round = 0; round < 500; ++round) {
      lines.clear();
      std::ifstream file(home.path() / "opened.txt");
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  std::u16string startUi(
      const std::u16string& data = u"<data><uiInstanceID>ui-1</uiInstanceID></data>") {
    return host.deliver(u"Init", data).text;
  }
  std::vector<testing::RecordedMessage> dialogs() { return host.sentNamed(u"ShowSyncErrorDialog"); }
  std::u16string respond(const std::u16string& type, const std::u16string& errorType,
                         const std::u16string& reason, const std::u16string& location = u"") {
    return host
        .deliver(u"SyncErrorDialogResponse",
                 u"<xmldata><type>" + type + u"</type><context><cloudId>" +
                     std::u16string(kPublic) + u"</cloudId><reason>" + reason +
                     u"</reason><errorType>" + errorType +
                     u"</errorType><name>Tessary Files</name><location>" + location +
                     u"</location></context></xmldata>")
        .text;
  }
  size_t sleepCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return sleeps.size();
  }

  std::filesystem::path syncFolder;
  std::mutex mutex;
  std::vector<Milliseconds> sleeps;
};

}  // namespace filespanel
