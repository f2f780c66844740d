// StoreAnalytics: where the local store and the folder manager send their analytics events (the
// recreation of filesync.db, a failed update of the user's bucket). The panel sends them as its
// own container events; parameters go out in the order of their names. `none()` sends nothing,
// for a store that reports to no one.
#pragma once

#include <map>
#include <string>

namespace filespanel {

class StoreAnalytics {
 public:
  virtual ~StoreAnalytics() = default;
  virtual void sendEvent(const std::u16string& eventName,
                         const std::map<std::u16string, std::u16string>& parameters) = 0;

  static StoreAnalytics& none();
};

}  // namespace filespanel
