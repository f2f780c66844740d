#include "foundation/in_flight_marks.h"

#include "foundation/process_barrier.h"
#include "foundation/thread_exit_notice.h"

namespace filespanel {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// Decided once, before the first mark is handed out, and the same for every mark after.
bool barrierOrdered() {
  static const bool ordered = !kUnderThreadSanitizer && processBarrierAvailable();
  return ordered;
}

// Every mark ever made, newest first. Only pushed to, so a scan needs no lock.
std::atomic<InFlightMarks::Mark*> g_marks{nullptr};

// The first marks live in the library itself, so they need no freeing when it is unloaded; a
// host with more threads at once gets the rest from the heap.
constexpr int kReservedMarks = 64;
InFlightMarks::Mark g_reserved[kReservedMarks];
std::atomic<int> g_reservedTaken{0};

// Frees the marks from the heap when the library is unloaded (or the process ends).
struct HeapMarks {
  ~HeapMarks() {
    for (InFlightMarks::Mark* m = g_marks.exchange(nullptr); m != nullptr;) {
      InFlightMarks::Mark* next = m->next;
      if (m < g_reserved || m >= g_reserved + kReservedMarks) delete m;
      m = next;
    }
  }
};
HeapMarks g_heapMarks;

}  // namespace

constinit thread_local InFlightMarks::Mark* InFlightMarks::threadMark_ = nullptr;

// Hands the thread's mark back when it exits. A mark still counting a call (a thread that ended
// inside one) is never handed back: no call of another thread may inherit its count. A call made
// after this (from a later thread-exit hook) takes a mark again.
void InFlightMarks::threadExited(void* value) {
  threadMark_ = nullptr;
  auto* mark = static_cast<Mark*>(value);
  if (mark->depth.load(std::memory_order_relaxed) == 0) {
    mark->taken.store(false, std::memory_order_release);
  }
}

InFlightMarks::Mark& InFlightMarks::takeMark() {
  static ThreadExitNotice exitNotice(&threadExited);
  const bool ordered = barrierOrdered();
  Mark* mark = nullptr;
  for (Mark* m = g_marks.load(std::memory_order_acquire); m != nullptr; m = m->next) {
    bool free = false;
    if (m->taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
      mark = m;
      break;
    }
  }
  if (mark == nullptr) {
    const int reserved = g_reservedTaken.fetch_add(1);
    mark = reserved < kReservedMarks ? &g_reserved[reserved] : new Mark;
    mark->barrierOrdered = ordered;
    // Published with a sequentially consistent exchange: an unpublishing side that misses the
    // new mark in its scan has already fenced, so this thread's calls read the new pointer.
    Mark* head = g_marks.load(std::memory_order_relaxed);
    do {
      mark->next = head;
    } while (!g_marks.compare_exchange_weak(head, mark, std::memory_order_seq_cst));
  }
  // Without the notice the mark stays taken when the thread exits: a mark lost, never a count
  // shared.
  exitNotice.set(mark);
  threadMark_ = mark;
  return *mark;
}

bool InFlightMarks::fenceAfterUnpublishing() {
  if (barrierOrdered()) return processBarrier();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return true;
}

bool InFlightMarks::noneInside() {
  for (Mark* m = g_marks.load(std::memory_order_seq_cst); m != nullptr; m = m->next) {
    if (m->depth.load(std::memory_order_seq_cst) != 0) return false;
  }
  return true;
}

}  // namespace filespanel
