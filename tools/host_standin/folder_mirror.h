// FolderMirror keeps a local folder and a cloud folder in step, both ways, one pass at a time:
// new, changed, removed and moved files and folders go across; a file changed on both sides is
// kept twice (the local version under a "conflicted copy" name). It remembers what both sides
// held after the last pass (the journal), so a file missing on one side is a removal there and
// not a file to bring back.
//
// It never loses a file: a file is copied into a hidden temporary beside its target and put in
// place only when its source did not change while it was read; a file is replaced or removed only
// after it was moved aside and found to be the version the pass saw, so a change made meanwhile is
// kept; a file removed on the local side goes to the cloud's archive folder, not away; a file
// another process holds open for writing is left alone until it is closed. Paths are relative to
// the two roots, with "/" between names. Not thread-safe: one thread runs the passes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine_item_error.h"

namespace filespanel::standin {

// What a pass did to one item.
struct MirrorOperation {
  enum class Kind { kCreate, kDelete, kMove, kOverwrite };
  enum class Side { kLocal, kCloud };  // the folder the operation changed
  Kind kind = Kind::kCreate;
  Side side = Side::kLocal;
  std::string path;  // for a move, the old path
  std::string to;    // for a move, the new path
  bool isFolder = false;
};

using MirrorItemError = EngineItemError;

struct MirrorPassResult {
  enum class Outcome { kDone, kLocalFolderMissing, kLocalFolderInaccessible };
  Outcome outcome = Outcome::kDone;
  std::vector<MirrorOperation> operations;
  std::vector<MirrorItemError> errors;
  bool quotaExceeded = false;  // a file was not sent because the cloud folder would pass its limit
  int64_t cloudBytes = 0;      // bytes of the files in the cloud folder after the pass
};

// Told what a pass is doing while it runs, on the pass's thread.
class MirrorListener {
 public:
  virtual ~MirrorListener() = default;
  // Once a pass knows how many items it will transfer (only when there is at least one).
  virtual void transfersPlanned(int /*items*/, int64_t /*bytes*/) {}
  // While a file is copied: `done` of `total` bytes of this file.
  virtual void copying(const std::string& /*path*/, int64_t /*done*/, int64_t /*total*/) {}
  // Once a copied file is in place under its name, before the pass notes it as in step.
  virtual void installed(const std::string& /*path*/) {}
  // After each planned item, done or not.
  virtual void itemFinished(int /*finished*/, int /*planned*/) {}
};

class FolderMirror {
 public:
  FolderMirror(std::filesystem::path local, std::filesystem::path cloud,
               std::filesystem::path archive);

  // One pass. `quotaBytes` caps the bytes of the cloud folder; `failing` holds paths the pass
  // must report as errors instead of syncing (with their type and code).
  MirrorPassResult runPass(int64_t quotaBytes,
                           const std::map<std::string, MirrorItemError>& failing,
                           MirrorListener& listener);
  // Forgets the journal: the next pass takes every file of either side as new, so nothing is
  // removed and whatever is missing on one side is brought back from the other.
  void forgetJournal() { journal_.clear(); }

  const std::filesystem::path& local() const { return local_; }
  const std::filesystem::path& cloud() const { return cloud_; }
  // The bytes of the files under `root`, leaving out the mirror's own temporaries.
  static int64_t bytesUnder(const std::filesystem::path& root);
  // True for the names of the mirror's own temporaries, which no scan reports.
  static bool isScratchName(const std::string& name);

  // One item as a scan saw it.
  struct ItemState {
    bool exists = false;
    bool isFolder = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool sameAs(const ItemState& other) const;
  };

 private:
  struct JournalEntry {
    ItemState local, cloud;
  };
  struct Scan {
    std::map<std::string, ItemState> items;
    std::set<std::string> unreadable;  // folders whose content could not be listed
    bool covers(const std::string& path) const;
  };
  class Pass;

  std::filesystem::path local_, cloud_, archive_;
  std::map<std::string, JournalEntry> journal_;
};

}  // namespace filespanel::standin
