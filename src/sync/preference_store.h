// PreferenceStore: refreshes the panel's in-memory preferences from where they are kept, before
// the panel registers with the sync engine again.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual void loadPreferences() = 0;
};

class UnboundPreferenceStore : public PreferenceStore {
 public:
  explicit UnboundPreferenceStore(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void loadPreferences() override { notice_.skipped(u"loadPreferences", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
