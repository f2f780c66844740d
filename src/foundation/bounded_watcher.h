// Runs a sequence of steps that may block forever (a query the kernel can stall on) without
// letting any of them stall the caller: each step runs on a watcher thread and gets at most a
// bound; a step that overruns is abandoned together with its thread, and the next step gets a
// fresh watcher. A step's result is kept only when the step finished in time.
//
// A step may still be running after runEach() returned, so it must own what it touches: capture
// inputs by value (or by shared pointer) and hand everything back through its result.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/clock.h"

namespace filespanel {

template <typename Result>
class BoundedWatcher {
 public:
  using Step = std::function<Result(size_t)>;

  // Runs step(0) .. step(count - 1) in order; entry i holds the result of step i, or nothing when
  // it overran `bound`. At the end a watcher that is still running gets `finalBound` to end.
  static std::vector<std::optional<Result>> runEach(size_t count, Step step, Milliseconds bound,
                                                    Milliseconds finalBound) {
    std::vector<std::optional<Result>> results(count);
    std::shared_ptr<Exchange> watcher;
    std::thread thread;
    for (size_t index = 0; index < count; ++index) {
      if (!watcher) {
        watcher = std::make_shared<Exchange>(step);
        thread = std::thread(&Exchange::run, watcher);
      }
      std::unique_lock<std::mutex> lock(watcher->mutex);
      watcher->index = index;
      watcher->hasWork = true;
      watcher->result.reset();
      watcher->go.notify_one();
      if (Clock::waitFor(watcher->done, lock, bound, [&] { return !watcher->hasWork; })) {
        results[index] = std::move(watcher->result);
        continue;
      }
      // Stuck: leave the thread to finish (or not) on its own; it holds its own share of the
      // exchange, so nothing it touches goes away under it.
      watcher->abandoned = true;
      lock.unlock();
      thread.detach();
      watcher.reset();
    }
    if (watcher) {
      std::unique_lock<std::mutex> lock(watcher->mutex);
      watcher->quit = true;
      watcher->go.notify_one();
      const bool ended =
          Clock::waitFor(watcher->done, lock, finalBound, [&] { return watcher->finished; });
      if (!ended) watcher->abandoned = true;
      lock.unlock();
      if (ended) {
        thread.join();
      } else {
        thread.detach();
      }
    }
    return results;
  }

 private:
  // Shared between the caller and one watcher thread: every field is guarded by `mutex`.
  struct Exchange {
    explicit Exchange(Step stepToRun) : step(std::move(stepToRun)) {}

    static void run(std::shared_ptr<Exchange> self) {
      std::unique_lock<std::mutex> lock(self->mutex);
      for (;;) {
        self->go.wait(lock, [&] { return self->hasWork || self->quit; });
        if (!self->hasWork) break;
        const size_t index = self->index;
        lock.unlock();
        std::optional<Result> result(self->step(index));
        lock.lock();
        if (self->abandoned) return;
        self->result = std::move(result);
        self->hasWork = false;
        self->done.notify_one();
      }
      self->finished = true;
      self->done.notify_one();
    }

    Step step;
    std::mutex mutex;
    std::condition_variable go, done;
    size_t index = 0;
    bool hasWork = false;
    bool quit = false;
    bool abandoned = false;
    bool finished = false;
    std::optional<Result> result;
  };
};

}  // namespace filespanel
