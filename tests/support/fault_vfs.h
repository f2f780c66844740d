// FaultVfs: a SQLite VFS wrapping the default one that fails the Nth open, read, write or sync,
// the way SQLite's own tests inject storage faults, or fails the next N calls of a kind and then
// works again, as a disk that wakes up or a loaded network home does.
//
// While it lives it is the default VFS, so every connection opened in the process (the store's
// and a test's second connection alike) goes through it; it counts calls only while armed. One
// at a time per process. A sync that does not fail flushes nothing, which keeps the loops fast.
#pragma once

#include <sqlite3.h>

namespace filespanel::testing {

class FaultVfs {
 public:
  enum class Kind { kOpen, kRead, kWrite, kSync };

  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Fails the `n`th call of `kind` from now on (1-based) with `code`; when `persistent`, every
  // later call of that kind fails too, as a disk that is full stays full.
  void arm(Kind kind, int n, int code, bool persistent);
  // Fails the next `failures` calls of `kind` with `code`; every call after them works.
  void armPassing(Kind kind, int failures, int code);
  void disarm();
  // Whether the armed fault was hit since the last arm().
  bool fired() const;
};

}  // namespace filespanel::testing
