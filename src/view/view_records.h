// ViewRecords: per cloud, what was last sent to the panel UI (view state, used and total space)
// and the cloud's item error list (each entry the XML of one <error/> element). Shared between
// handler threads: all public functions lock mutex_, and none calls out while holding it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"

namespace filespanel {

inline constexpr size_t kMaxItemErrors = 50;

struct LastViewSent {
  uint32_t viewState = 0;
  int64_t totalSpace = 0;
  int64_t usedSpace = 0;
  // The texts of a view that shows the quota. A state's texts are filled after the state is set,
  // so a view sent in between carries the old ones; comparing them lets the next view mend it.
  std::u16string statusText, quotaText, percentageText;

  bool operator==(const LastViewSent&) const = default;
};

class ViewRecords : public SessionListener {
 public:
  // Reading an absent cloud creates its record with every field 0.
  LastViewSent lastSent(const std::u16string& cloudId);
  void setLastSent(const std::u16string& cloudId, LastViewSent sent);
  // Sets the record to zero (creating it) so that the next view update sends.
  void forgetLastSent(const std::u16string& cloudId);
  void zeroLastSentIfPresent(const std::u16string& cloudId);
  void clearLastSent();

  std::vector<std::u16string> itemErrors(const std::u16string& cloudId) const;
  void emptyItemErrors(const std::u16string& cloudId);
  void emptyItemErrorsIfPresent(const std::u16string& cloudId);
  // False, with nothing stored, once the list holds kMaxItemErrors entries.
  bool appendItemError(const std::u16string& cloudId, std::u16string error);

  void clear();
  // SessionListener: sign-out forgets every record; a reconnect zeroes the listed clouds' last
  // views and empties their item errors; sign-in does the same, creating the records.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;
  void preparingSignIn(const std::vector<std::u16string>& cloudIds) override;

 private:
  mutable Mutex mutex_;
  std::map<std::u16string, LastViewSent, TextOrder> lastSent_ GUARDED_BY(mutex_);
  std::map<std::u16string, std::vector<std::u16string>> itemErrors_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
