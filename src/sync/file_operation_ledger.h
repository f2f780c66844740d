// FileOperationLedger: per cloud, what the engine's file events of the current batch left behind —
// the tally of local operations that waits for the batch's tray notification, whether the last
// batch completed, and the recently changed and recently deleted files the container menu shows.
//
// Nothing in it grows with the number of events: the local operations are kept as counts and the
// last one, and each recent list keeps its newest kRecentFilesKept paths. Shared between handler
// threads: every function takes the "RecentlyChangedFiles" named lock given at construction, and
// none calls out while holding it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "foundation/named_lock.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"

namespace filespanel {

// The operation codes of the engine's file events.
enum FileOperationCode : int32_t {
  kFileOperationCreate = 0,
  kFileOperationDelete = 1,
  kFileOperationMove = 2,
  kFileOperationOverwrite = 3,
};

struct FileOperation {
  int32_t operation = kFileOperationCreate;
  std::u16string path;
  bool isFolder = false;

  bool operator==(const FileOperation&) const = default;
};

// The local operations of a batch as the notification needs them: how many of each code, how many
// files and folders, and the last operation's path.
struct FileOperationTally {
  std::array<uint64_t, 4> byOperation{};  // indexed by FileOperationCode
  uint64_t files = 0;
  uint64_t folders = 0;
  std::u16string lastPath;

  // A code outside the four counts as a creation, as an unknown keyword does.
  void add(const FileOperation& operation);
  uint64_t total() const;
  bool empty() const { return total() == 0; }

  bool operator==(const FileOperationTally&) const = default;
};

// One event of a batch after parsing: an operation that succeeded, and whether it changed the
// user's local folder (only those are notified).
struct FileEventRecord {
  FileOperation operation;
  bool local = false;
};

// A cloud's recent files, newest first.
struct RecentFileSnapshot {
  std::vector<std::u16string> changed;
  std::vector<std::u16string> deleted;
};

class FileOperationLedger : public SessionListener {
 public:
  // The menu shows ten of each list; the rest is room for a reader that shows more.
  static constexpr size_t kRecentFilesKept = 100;

  explicit FileOperationLedger(NamedLock& lock) : lock_(lock) {}

  // Records the successful events of one file-event message, in order, as one step: a cloud whose
  // last batch completed starts a new batch first (all three lists emptied, the flag cleared).
  void recordEvents(const std::u16string& cloudId, const std::vector<FileEventRecord>& events);
  FileOperationTally pending(const std::u16string& cloudId) const;
  bool syncCompleted(const std::u16string& cloudId) const;
  RecentFileSnapshot recentFiles(const std::u16string& cloudId) const;

  // The end of a batch: copies the pending tally (empty when there is none), sets the
  // sync-completed flag and empties the tally, all under the lock. A cloud without file events
  // has nothing to hand over and gets no record: its first event starts a batch anyway.
  FileOperationTally completeBatch(const std::u16string& cloudId);

  // Empties a cloud's recent lists (its sync record was put back to its initial values).
  void forgetRecentFiles(const std::u16string& cloudId);
  void clear();
  // SessionListener: sign-out forgets every cloud's files; a reconnect empties the listed
  // clouds' recent lists.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;

 private:
  struct CloudFiles {
    FileOperationTally pendingFileOperations;
    bool syncCompletedFlag = false;
    std::deque<std::u16string> recentFiles;
    std::deque<std::u16string> recentDeletedFiles;
  };

  NamedLock& lock_;
  std::map<std::u16string, CloudFiles, TextOrder> clouds_ GUARDED_BY(lock_);
};

}  // namespace filespanel
