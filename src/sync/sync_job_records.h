// SyncJobRecords: the controller's per-cloud bookkeeping of the engine's jobs — which clouds have
// a job and its last commanded state ("on" or "paused"), whether a job being created is to be
// enabled, whether the folder opens after an enable, which enables and disables are outstanding,
// and which enables failed by kind ("connectivity", "unauthorized", "generic"). Shared between
// handler threads: all public functions lock mutex_, and none calls out while holding it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"

namespace filespanel {

inline constexpr const char16_t* kJobOn = u"on";
inline constexpr const char16_t* kJobPaused = u"paused";

inline constexpr const char16_t* kFailedConnectivity = u"connectivity";
inline constexpr const char16_t* kFailedUnauthorized = u"unauthorized";
inline constexpr const char16_t* kFailedGeneric = u"generic";

class SyncJobRecords : public SessionListener {
 public:
  // cloudJobs.
  std::optional<std::u16string> jobState(const std::u16string& cloudId) const;
  void setJobState(const std::u16string& cloudId, const std::u16string& state);
  // False (and nothing stored) when the cloud has no job.
  bool updateJobStateIfPresent(const std::u16string& cloudId, const std::u16string& state);
  void removeJob(const std::u16string& cloudId);
  std::map<std::u16string, std::u16string> jobs() const;
  // Empties cloudJobs and answers what it held.
  std::map<std::u16string, std::u16string> takeJobs();

  // syncOnAfterCreate; an absent cloud reads false.
  void setSyncOnAfterCreate(const std::u16string& cloudId, bool syncOn);
  bool syncOnAfterCreate(const std::u16string& cloudId) const;

  // openFolderAfterEnable; take answers the value and clears it.
  void setOpenFolderAfterEnable(const std::u16string& cloudId, bool open);
  bool takeOpenFolderAfterEnable(const std::u16string& cloudId);

  // pendingEnableDisable: an entry marks an outstanding enable or disable.
  void markPending(const std::u16string& cloudId);
  // Sets an existing entry again; an absent cloud stays absent.
  void refreshPendingIfPresent(const std::u16string& cloudId);
  bool isPending(const std::u16string& cloudId) const;
  void removePending(const std::u16string& cloudId);
  void clearPending();

  // failedEnables.
  void addFailedEnable(const std::u16string& kind, const std::u16string& cloudId);
  // Removes the cloud from every kind, dropping kinds that become empty.
  void removeFailedEnable(const std::u16string& cloudId);
  bool isFailedEnable(const std::u16string& kind, const std::u16string& cloudId) const;
  // Takes the kind's set out of the records.
  std::set<std::u16string> takeFailedEnables(const std::u16string& kind);

  // Whether the cloud has a job or an outstanding enable or disable: the engine's answers about
  // a job are taken only for such a cloud.
  bool hasJobOrRequest(const std::u16string& cloudId) const;

  // Empties every record (sign-out).
  void clear();
  // SessionListener: sign-out forgets everything; a reconnect drops the outstanding enables and
  // disables; sign-in also forgets the jobs and the failed enables of the last session.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;
  void preparingSignIn(const std::vector<std::u16string>& cloudIds) override;

 private:
  mutable Mutex mutex_;
  std::map<std::u16string, std::u16string> cloudJobs_ GUARDED_BY(mutex_);
  std::map<std::u16string, bool> syncOnAfterCreate_ GUARDED_BY(mutex_);
  std::map<std::u16string, bool> openFolderAfterEnable_ GUARDED_BY(mutex_);
  std::map<std::u16string, bool, TextOrder> pendingEnableDisable_ GUARDED_BY(mutex_);
  std::map<std::u16string, std::set<std::u16string>> failedEnables_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
