// ThreadExitNotice: hands a thread's value to a function when that thread exits, for as long as
// the notice exists. Unlike a C++ thread-local with a destructor, it does not keep the library
// loaded until every thread that ever called in has exited, and once the notice is gone (the
// library unloaded) no exiting thread calls into it.
#pragma once

#include <cstdint>

namespace filespanel {

class ThreadExitNotice {
 public:
  using OnExit = void (*)(void* value);
  explicit ThreadExitNotice(OnExit onExit);
  ~ThreadExitNotice();
  ThreadExitNotice(const ThreadExitNotice&) = delete;
  ThreadExitNotice& operator=(const ThreadExitNotice&) = delete;

  // Gives the calling thread's value, handed to `onExit` when the thread exits; false when the
  // system could not keep it, and then nothing is handed.
  bool set(void* value);

 private:
  uintptr_t key_ = 0;
  bool valid_ = false;
};

}  // namespace filespanel
