// KnownClouds: whether a message of the engine names a cloud the panel has business with — one of
// the user's clouds, or one it has a job or an outstanding request for. The engine's answers and
// the status intake ask it before they act, so no peer's ids grow a record. A message it turns
// away is logged once per kind of message. Thread-safe.
#pragma once

#include <string>

#include "cloud/cloud_model.h"
#include "plugin/once_notice.h"
#include "sync/sync_job_records.h"

namespace filespanel {

class KnownClouds {
 public:
  // What a message must name to be acted on: a cloud the panel knows, or a job it has.
  enum class Concerns { kCloud, kJob };

  KnownClouds(CloudModel& clouds, SyncJobRecords& jobs, const HostCallbacks* callbacks);

  // False, with the notice given for `kind` ("a quota", "a sync status", ...), when the message
  // is to be ignored.
  bool admits(const char16_t* kind, const std::u16string& cloudId, Concerns concerns);

 private:
  CloudModel& clouds_;
  SyncJobRecords& jobs_;
  OnceNotice unknownClouds_;
};

}  // namespace filespanel
