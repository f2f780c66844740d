// NamedLock: a process-local recursive critical section paired with a label.
//
// The label only names the lock in traces; it is never looked up, so two locks with one label are
// still two locks. The thread that holds a lock may take it again. House rule: never hold one while
// calling the host, sleeping or waiting, and never hold two at once.
#pragma once

#include <mutex>
#include <string>

#include "foundation/thread_annotations.h"

namespace filespanel {

class CAPABILITY("mutex") NamedLock {
 public:
  explicit NamedLock(std::u16string label) : label_(std::move(label)) {}
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  const std::u16string& label() const { return label_; }

 private:
  const std::u16string label_;
  std::recursive_mutex mutex_;
};

class SCOPED_CAPABILITY NamedLockHolder {
 public:
  explicit NamedLockHolder(NamedLock& lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~NamedLockHolder() RELEASE() { lock_.unlock(); }
  NamedLockHolder(const NamedLockHolder&) = delete;
  NamedLockHolder& operator=(const NamedLockHolder&) = delete;

 private:
  NamedLock& lock_;
};

}  // namespace filespanel
