// InFlightMarks: which threads are inside a call, for the rare side that unpublishes an object
// such calls use and may free it only once no call can still be inside it.
//
// Each thread has a mark of its own that counts its nested calls, so entering and leaving are
// plain stores on the thread's own cache line, with no locked instruction. The price moves to the
// unpublishing side: after it has replaced the object's published pointer (a sequentially
// consistent store, which a call reads after entering), fenceAfterUnpublishing() runs the
// process barrier on every thread, and from then on noneInside() tells whether any thread that
// could have read the old pointer is still inside a call. Either a call's mark was set before its
// thread passed the barrier, and the unpublishing side sees it, or the call reads the new pointer.
//
// Where the system has no process barrier, and always under ThreadSanitizer (which does not
// model it and would see the plain stores as unordered), marks are stored sequentially consistent
// and the fence is an ordinary one: the same guarantee at the cost of a locked instruction.
//
// A mark is taken on a thread's first call and handed back when the thread exits, so threads that
// come and go reuse marks instead of adding new ones.
#pragma once

#include <atomic>

namespace filespanel {

class InFlightMarks {
 public:
  struct alignas(64) Mark {
    std::atomic<int> depth{0};
    // Set once when the mark is taken: whether the process barrier orders its stores.
    bool barrierOrdered = false;
    std::atomic<bool> taken{true};
    Mark* next = nullptr;
  };

  // Marks the calling thread as inside one more call; pass the mark back to leave().
  static Mark& enter() {
    Mark* mark = threadMark_;
    if (mark == nullptr) [[unlikely]]
      mark = &takeMark();
    store(*mark, mark->depth.load(std::memory_order_relaxed) + 1);
    return *mark;
  }

  // True when the thread is inside no call any more. The caller may then read what the
  // unpublishing side wrote before its fence (a sequentially consistent load).
  static bool leave(Mark& mark) {
    const int depth = mark.depth.load(std::memory_order_relaxed) - 1;
    store(mark, depth);
    return depth == 0;
  }

  // Run after unpublishing, before asking noneInside(); false when the barrier could not be run,
  // and then noneInside() says nothing about what was unpublished since the last true.
  static bool fenceAfterUnpublishing();
  // Whether no thread is inside a call, so none can still use what was unpublished before the
  // last fenceAfterUnpublishing() that answered true.
  static bool noneInside();

 private:
  static void store(Mark& mark, int depth) {
    if (mark.barrierOrdered) {
      // The release keeps the call's work before the mark's end; the compiler fence keeps the
      // next load of the published pointer after the store. The process barrier does the rest.
      mark.depth.store(depth, std::memory_order_release);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      mark.depth.store(depth, std::memory_order_seq_cst);
    }
  }
  static Mark& takeMark();
  static void threadExited(void* mark);

  // Constant-initialized, so reading it needs no call to a thread-local wrapper.
  static constinit thread_local Mark* threadMark_;
};

}  // namespace filespanel
