#include "fault_vfs.h"

#include <atomic>
#include <cstring>

namespace filespanel::testing {
namespace {

struct Fault {
  std::atomic<bool> armed{false};
  FaultVfs::Kind kind = FaultVfs::Kind::kOpen;
  std::atomic<int> remaining{0};  // calls of `kind` still to pass before the fault
  int code = SQLITE_IOERR;
  bool persistent = false;
  bool passing = false;
  std::atomic<int> failuresLeft{0};  // for a passing fault: calls that still fail
  std::atomic<bool> fired{false};
};

Fault fault;
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs faultVfs;

// The file as SQLite sees it: our header, followed in the same block by the real file.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

// True when this call of `kind` is to fail.
bool failNow(FaultVfs::Kind kind) {
  if (!fault.armed.load() || fault.kind != kind) return false;
  if (fault.passing) {
    if (fault.failuresLeft.fetch_sub(1) <= 0) return false;
    fault.fired.store(true);
    return true;
  }
  if (fault.fired.load() && fault.persistent) return true;
  if (fault.fired.load()) return false;
  if (fault.remaining.fetch_sub(1) > 1) return false;
  fault.fired.store(true);
  return true;
}

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

int faultClose(sqlite3_file* file) { return realOf(file)->pMethods->xClose(realOf(file)); }
int faultRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (failNow(FaultVfs::Kind::kRead)) return fault.code;
  return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
int faultWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (failNow(FaultVfs::Kind::kWrite)) return fault.code;
  return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
int faultTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int faultSync(sqlite3_file* file, int flags) {
  if (failNow(FaultVfs::Kind::kSync)) return fault.code;
  // The data is never needed after a power cut, so the real flush is left out: it is what would
  // make a loop over every fault take minutes on a disk.
  (void)file;
  (void)flags;
  return SQLITE_OK;
}
int faultFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int faultLock(sqlite3_file* file, int level) {
  return realOf(file)->pMethods->xLock(realOf(file), level);
}
int faultUnlock(sqlite3_file* file, int level) {
  return realOf(file)->pMethods->xUnlock(realOf(file), level);
}
int faultCheckReservedLock(sqlite3_file* file, int* out) {
  return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int faultFileControl(sqlite3_file* file, int op, void* arg) {
  return realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}
int faultSectorSize(sqlite3_file* file) {
  return realOf(file)->pMethods->xSectorSize(realOf(file));
}
int faultDeviceCharacteristics(sqlite3_file* file) {
  return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int faultShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return realOf(file)->pMethods->xShmMap(realOf(file), page, size, extend, out);
}
int faultShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}
void faultShmBarrier(sqlite3_file* file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); }
int faultShmUnmap(sqlite3_file* file, int deleteFlag) {
  return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Version 2 of the methods: memory-mapped reads (version 3) are left out, so every read of the
// file comes through faultRead.
const sqlite3_io_methods kMethods = {
    2,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReservedLock,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    faultShmMap,
    faultShmLock,
    faultShmBarrier,
    faultShmUnmap,
    nullptr,
    nullptr,
};

int faultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<FaultFile*>(file);
  wrapper->base.pMethods = nullptr;
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  if (failNow(FaultVfs::Kind::kOpen)) return fault.code;
  const int code = realVfs->xOpen(realVfs, name, wrapper->real, flags, outFlags);
  // The real file is closed through our methods only when it opened.
  if (wrapper->real->pMethods != nullptr) wrapper->base.pMethods = &kMethods;
  return code;
}

}  // namespace

FaultVfs::FaultVfs() {
  realVfs = sqlite3_vfs_find(nullptr);
  faultVfs = *realVfs;
  faultVfs.zName = "filespanel-fault";
  faultVfs.pNext = nullptr;
  faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + realVfs->szOsFile;
  faultVfs.xOpen = faultOpen;
  sqlite3_vfs_register(&faultVfs, 1);
  disarm();
}

FaultVfs::~FaultVfs() {
  disarm();
  sqlite3_vfs_unregister(&faultVfs);
  sqlite3_vfs_register(realVfs, 1);
}

void FaultVfs::arm(Kind kind, int n, int code, bool persistent) {
  fault.armed.store(false);
  fault.kind = kind;
  fault.remaining.store(n);
  fault.code = code;
  fault.persistent = persistent;
  fault.passing = false;
  fault.fired.store(false);
  fault.armed.store(true);
}

void FaultVfs::armPassing(Kind kind, int failures, int code) {
  fault.armed.store(false);
  fault.kind = kind;
  fault.code = code;
  fault.persistent = false;
  fault.passing = true;
  fault.failuresLeft.store(failures);
  fault.fired.store(false);
  fault.armed.store(true);
}

void FaultVfs::disarm() { fault.armed.store(false); }

bool FaultVfs::fired() const { return fault.fired.load(); }

}  // namespace filespanel::testing
