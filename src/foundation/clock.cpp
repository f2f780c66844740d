#include "foundation/clock.h"

#include <atomic>
#include <memory>
#include <thread>

#include "foundation/mutex.h"

namespace filespanel {
namespace {

std::atomic<double> g_scale{1.0};

Mutex& hookMutex() {
  static Mutex mutex;
  return mutex;
}

// Held by shared pointer so that a hook replaced while another thread runs it stays alive.
std::shared_ptr<const Clock::SleepHook>& hookSlot() {
  static std::shared_ptr<const Clock::SleepHook> hook;
  return hook;
}

}  // namespace

std::chrono::microseconds Clock::realDuration(Milliseconds nominal) {
  if (nominal.count() <= 0) return std::chrono::microseconds(0);
  // Microseconds keep short waits from vanishing: 5 ms at scale 0.01 gives 50, which whole
  // milliseconds would cut to 0.
  const double micros = static_cast<double>(nominal.count()) * 1000.0 * g_scale.load();
  return std::chrono::microseconds(static_cast<int64_t>(micros));
}

void Clock::sleepFor(Milliseconds nominal) {
  // Copied under the lock but called outside it, so a hook may itself replace the hook.
  std::shared_ptr<const SleepHook> hook;
  {
    MutexLock lock(hookMutex());
    hook = hookSlot();
  }
  if (hook && *hook) {
    (*hook)(nominal);
    return;
  }
  std::this_thread::sleep_for(realDuration(nominal));
}

bool Clock::hasSleepHook() {
  MutexLock lock(hookMutex());
  return hookSlot() != nullptr && *hookSlot();
}

void Clock::setScaleForTesting(double factor) { g_scale.store(factor < 0 ? 0 : factor); }

double Clock::scale() { return g_scale.load(); }

void Clock::setSleepHookForTesting(SleepHook hook) {
  // An empty function is stored as null, which brings real sleeping back.
  auto shared = hook ? std::make_shared<const SleepHook>(std::move(hook)) : nullptr;
  MutexLock lock(hookMutex());
  hookSlot() = std::move(shared);
}

}  // namespace filespanel
