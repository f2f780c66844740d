// StoreTest: a temp home with the recording host's log sink and an analytics recorder, and the
// paths where the store looks for filesync.db and the sync engine's database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "raw_db.h"
#include "recording_host.h"
#include "store/file_sync_data_manager.h"
#include "temp_home.h"

namespace filespanel::testing {

class StoreTest : public ::testing::Test {
 protected:
  std::filesystem::path storeFile() const {
    return home_.dataHome() / "Quorvin" / "OOBE" / "filesync.db";
  }
  std::filesystem::path engineFile() const {
    return home_.configHome() / "Quorvin" / "Driftwell" / "driftwell.db";
  }
  std::unique_ptr<FileSyncDataManager> makeStore() {
    return std::make_unique<FileSyncDataManager>(&hostCallbacks(), analytics_);
  }
  StoreAnalytics& analytics() { return analytics_; }
  // Each event as its name and its "key=value" parameters.
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> hold(analytics_.mutex);
    return analytics_.lines;
  }
  bool logged(const std::u16string& text) const { return host_.hasLogContaining(text); }
  // The recording host's callbacks, as the store and the folder manager read them.
  const HostCallbacks& hostCallbacks() {
    if (callbacks_.log() == nullptr) callbacks_.store(host_.table());
    return callbacks_;
  }

  TempHome home_;
  RecordingHost host_;

 private:
  struct RecordedAnalytics : StoreAnalytics {
    void sendEvent(const std::u16string& name,
                   const std::map<std::u16string, std::u16string>& params) override {
      std::lock_guard<std::mutex> hold(mutex);
      std::string line = RecordingHost::utf8(name);
      for (const auto& [key, value] : params) {
        line += " " + RecordingHost::utf8(key) + "=" + RecordingHost::utf8(value);
      }
      lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  };

  HostCallbacks callbacks_;
  RecordedAnalytics analytics_;
};

}  // namespace filespanel::testing
