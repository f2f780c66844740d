// PanelPreferences: the panel's user preferences in memory — per cloud the sync preference
// ("on", "off", "paused", or empty when never set) and the sync folder's location, the transfer
// speeds and the switches. Shared between handler threads: the per-cloud map and the texts are
// guarded by mutex_; the switches are atomics.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"

namespace filespanel {

struct CloudPreference {
  std::u16string syncPreference;
  std::u16string folderLocation;

  bool operator==(const CloudPreference&) const = default;
};

class PanelPreferences : public SessionListener {
 public:
  // A lookup of a cloud without an entry creates an empty one.
  CloudPreference cloudPreference(const std::u16string& cloudId);
  std::u16string syncPreference(const std::u16string& cloudId);
  void setCloudPreference(const std::u16string& cloudId, CloudPreference preference);
  // Sets the sync preference alone, creating the entry; the folder location stays.
  void setSyncPreference(const std::u16string& cloudId, const std::u16string& value);
  bool hasCloudPreference(const std::u16string& cloudId) const;
  // Puts an existing entry back to "off" with no folder; an absent cloud stays absent.
  void resetIfPresent(const std::u16string& cloudId);
  void clearCloudPreferences();
  // SessionListener: sign-out forgets every cloud's entry, a reconnect puts the listed clouds'
  // back to "off", and sign-in gives a cloud without one "off" with no folder.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;
  void preparingSignIn(const std::vector<std::u16string>& cloudIds) override;

  std::u16string downloadSpeed() const;
  std::u16string uploadSpeed() const;
  void setSpeeds(std::u16string download, std::u16string upload);
  void setDownloadSpeed(std::u16string download);
  void setUploadSpeed(std::u16string upload);

  std::atomic<bool> isDefaultFileSyncOn{false};
  std::atomic<bool> showTrayNotifications{false};

 private:
  mutable Mutex mutex_;
  std::map<std::u16string, CloudPreference, TextOrder> cloudPreferences_ GUARDED_BY(mutex_);
  std::u16string downloadSpeed_ GUARDED_BY(mutex_) = u"max";
  std::u16string uploadSpeed_ GUARDED_BY(mutex_) = u"max";
};

}  // namespace filespanel
