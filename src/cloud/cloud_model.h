// CloudModel: the user's clouds and the active cloud.
//
// Feature data from the entitlement service fills the incoming list; updateClouds adopts it into
// the current list, chooses and persists the active cloud and announces changes to the panel UI,
// every panel and other products. Shared between handler threads: every public function locks
// mutex_ only around its own data and never while it calls a port, so a port may re-enter the
// model (as a host that delivers a message from inside a send does).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cloud/cloud_model_ports.h"
#include "cloud/cloud_record.h"
#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

inline constexpr const char16_t* kFilesApplicationId = u"com.quorvin.hub.files";
inline constexpr const char16_t* kUpdateActiveCloudMessage = u"any.hubc.app.UpdateActiveCloud";

enum class ActiveCloudCheck { kAsStored, kKnownOnly };

// A cloud's job state as the cloud storage error reads it: a failed job shows the full error
// screen, one in error the error bar, and any other value nothing.
enum CloudJobState : int32_t {
  kCloudJobFailed = 1,
  kCloudJobInError = 2,
  // A job was created, or sync was turned off.
  kCloudJobSettled = 3,
};

class CloudModel : public SessionListener {
 public:
  CloudModel(CloudModelPorts& ports, const HostCallbacks* callbacks);

  // Feature data: true when its payload was read into the incoming list (which it replaces).
  bool parseCloudFeatureData(const std::u16string& xml);
  // True when the list or the active cloud was announced.
  bool updateClouds(bool publicAllowed, bool privateMode);
  bool cloudListChanged();
  void sendCloudList();
  void broadcastActiveCloud(const std::u16string& cloudId, bool withPayload);
  void chooseDefaultActiveCloud(bool publicUnusable, bool privateMode);
  std::u16string buildCloudsInfo(const std::u16string& root, const std::u16string& type,
                                 const std::u16string& requestId, const std::u16string& overrideId);
  bool showChooseCloudDialogIfNeeded();

  // kKnownOnly answers empty for a stored cloud that is not in the current list.
  std::u16string getActiveCloudId(ActiveCloudCheck check);
  std::u16string getActiveCloudName(ActiveCloudCheck check);
  bool setActiveCloud(const std::u16string& cloudId, const std::u16string& name);
  bool getCloudName(const std::u16string& cloudId, std::u16string& name);
  CloudRecord getCloudRecord(const std::u16string& cloudId);
  CloudMap getCloudList();
  // Whether getCloudList would hold the cloud, without copying the list: an id a peer names
  // is checked here before anything is kept for it.
  bool listsCloud(const std::u16string& cloudId);
  std::vector<std::u16string> getCloudIds();
  // Each cloud's name by id, as getCloudList lists them, without a copy of every record.
  std::map<std::u16string, std::u16string> getCloudNames();

  bool showCloudStorageError(const std::u16string& cloudId);
  bool showCloudStorageErrors();

  // Sizes of the current and incoming lists, read together.
  std::pair<size_t, size_t> cloudCounts();
  int32_t cloudDataState();
  std::u16string featurePayload();
  std::u16string pendingCloudId();
  std::u16string pendingRequestId();
  bool chooseCloudPending();
  void setChooseCloudPending(bool pending);
  void setCloudJobState(const std::u16string& cloudId, int32_t state);
  int32_t cloudJobState(const std::u16string& cloudId);
  void clearCloudJobStates();
  // SessionListener: the signed-out user's job states go; the clouds themselves went as the
  // user signed out.
  void userSignedOut() override { clearCloudJobStates(); }
  // Forgets the active cloud and both lists (sign-out).
  void clearCloudsAndActiveCloud();

 private:
  // The current list, or the incoming one when none is current, with the public cloud added
  // when it is allowed (to a current list only when asked).
  CloudMap shownClouds(bool addPublicToCurrent, bool& publicAllowed);
  CloudMap listWithPublic(CloudMap list, bool publicAllowed, const std::u16string& publicName);
  // Whether the choose-cloud dialog is preceded by the cloud list for the UI (a list that just
  // changed), or the UI has it already (its start sent it).
  enum class CloudListFirst { kKeep, kSend };
  bool askToChooseCloud(CloudListFirst listFirst);
  // The "UpdateCloudList" document of the list as it stands.
  std::u16string cloudListMarkup();
  bool cloudListChangedLocked() REQUIRES(mutex_);
  template <typename... Args>
  void log(int32_t level, const char16_t* format, const Args&... args) const;

  CloudModelPorts& ports_;
  const HostCallbacks* callbacks_;

  mutable Mutex mutex_;
  std::u16string activeCloudId_ GUARDED_BY(mutex_);
  CloudMap currentClouds_ GUARDED_BY(mutex_);
  CloudMap incomingClouds_ GUARDED_BY(mutex_);
  std::u16string pendingRequestId_ GUARDED_BY(mutex_);
  std::u16string pendingCloudId_ GUARDED_BY(mutex_);
  int32_t cloudDataState_ GUARDED_BY(mutex_) = 3;
  std::u16string featurePayload_ GUARDED_BY(mutex_);
  bool chooseCloudPending_ GUARDED_BY(mutex_) = false;
  std::map<std::u16string, int32_t> cloudJobStates_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
