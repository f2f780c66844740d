// ThreadExitNotice through a fiber-local slot, whose callback runs when a thread exits; freed
// with the notice. The slot's callback has the system's calling convention, so it calls the
// notice's function from a static: one notice in the program, which is all the library makes.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "foundation/thread_exit_notice.h"

#include <atomic>

namespace filespanel {
namespace {

std::atomic<ThreadExitNotice::OnExit> g_onExit{nullptr};

VOID NTAPI threadExited(PVOID value) {
  if (ThreadExitNotice::OnExit onExit = g_onExit.load()) onExit(value);
}

}  // namespace

ThreadExitNotice::ThreadExitNotice(OnExit onExit) {
  g_onExit.store(onExit);
  const DWORD index = ::FlsAlloc(&threadExited);
  valid_ = index != FLS_OUT_OF_INDEXES;
  if (valid_) key_ = index;
}

ThreadExitNotice::~ThreadExitNotice() {
  if (valid_) ::FlsFree(static_cast<DWORD>(key_));
}

bool ThreadExitNotice::set(void* value) {
  return valid_ && ::FlsSetValue(static_cast<DWORD>(key_), value) != FALSE;
}

}  // namespace filespanel
