// LastPayload: the document last written for a record, kept beside the record it was written
// from. The container's alerts and status bars go out with the same record status after status
// (the no-network alert taken down, the syncing bar), so a record equal to the last one gets the
// document already written instead of a new one; any other record is written afresh.
//
// Shared between handler threads: the record and the document are guarded by a mutex of their
// own, held only to compare and copy, never while writing or sending.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "foundation/mutex.h"

namespace filespanel {

template <typename Record>
class LastPayload {
 public:
  // The document for `record`: the kept one when `record` equals the record it was written from,
  // else `write(record)`, which is then kept unless it is empty (the record was refused).
  template <typename Write>
  std::u16string get(const Record& record, Write&& write) {
    {
      MutexLock lock(mutex_);
      if (last_ && last_->first == record) return last_->second;
    }
    std::u16string written = write(record);
    // A record that could not be written is not kept: writing it again logs its fault again.
    if (written.empty()) return written;
    MutexLock lock(mutex_);
    last_.emplace(record, written);
    return written;
  }

 private:
  Mutex mutex_;
  std::optional<std::pair<Record, std::u16string>> last_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
