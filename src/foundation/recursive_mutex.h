// A labelled re-entrant mutex and its scoped holder, annotated for clang's thread-safety analysis.
// The label names the lock in traces; the thread that holds the mutex may take it again, so an
// operation may call another operation that guards itself with the same lock.
#pragma once

#include <mutex>

#include "foundation/thread_annotations.h"

namespace filespanel {

class CAPABILITY("mutex") RecursiveMutex {
 public:
  explicit RecursiveMutex(const char16_t* label) : label_(label) {}
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  const char16_t* label() const { return label_; }

 private:
  const char16_t* label_;
  std::recursive_mutex mutex_;
};

class SCOPED_CAPABILITY RecursiveMutexLock {
 public:
  explicit RecursiveMutexLock(RecursiveMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~RecursiveMutexLock() RELEASE() { mutex_.unlock(); }
  RecursiveMutexLock(const RecursiveMutexLock&) = delete;
  RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

 private:
  RecursiveMutex& mutex_;
};

}  // namespace filespanel
