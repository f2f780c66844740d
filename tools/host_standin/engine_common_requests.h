// The requests every engine behind "DRFW" answers alike: observers (who hears a user's jobs),
// the transfer-speed preferences, and the shell's favorite and folder-icon requests. Not
// thread-safe: an engine calls it under its own lock.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine_wire.h"

namespace filespanel::standin {

class EngineCommonRequests {
 public:
  using Respond = std::function<void(const std::u16string& status, const wire::Fields& extra)>;

  // Answers `request` through `respond` when it is one of these, and says whether it was. After
  // an observer's creation `observerFor` holds the user it filters on (empty: every user), so
  // the engine can tell it its jobs' state afresh.
  bool answer(const wire::Request& request, const Respond& respond,
              std::optional<std::u16string>& observerFor);
  // True when an observer hears the jobs of `userId`.
  bool observes(const std::u16string& userId) const;
  // The observers go with the engine's process.
  void forgetObservers() { observers_.clear(); }
  // "max" or the number the panel set, by "downloaddatarate" and "uploaddatarate".
  const std::map<std::u16string, std::u16string>& rates() const { return rates_; }

 private:
  std::map<std::u16string, std::u16string> observers_;  // observer id to the user it filters on
  std::map<std::u16string, std::u16string> rates_{{u"downloaddatarate", u"max"},
                                                  {u"uploaddatarate", u"max"}};
  int observersCreated_ = 0;
};

// After an observer's creation (`observerFor`, see answer()), the jobs it hears are marked as not
// yet told, so the engine tells it their status and quota afresh. `Jobs` maps a cloud id to a job
// with `userId`, `statusSent` and `quotaSent`.
template <class Jobs>
void markUntoldForObserver(Jobs& jobs, const std::u16string& observerFor) {
  for (auto& [cloudId, job] : jobs) {
    if (observerFor.empty() || job.userId == observerFor) job.statusSent = job.quotaSent = false;
  }
}

}  // namespace filespanel::standin
