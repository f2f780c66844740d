// QuotaTexts: the public cloud's quota texts in the panel ("50% used", "1 GB of 2 GB"), built
// from its used and total space, and the tray warning once the quota nears its end.
//
// Shared between handler threads: the texts are built under their named lock, which also guards
// what they were last built from; the warning goes out after the lock.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/named_lock.h"
#include "localization/panel_localization.h"
#include "sync/cloud_sync_state.h"
#include "view/tray_and_icon.h"
#include "view/view_flags.h"

namespace filespanel {

class QuotaTexts {
 public:
  // All of them must outlive it; `flags` are the view's, whose storage warning flag it keeps.
  QuotaTexts(const PanelLocalization& localization, CloudModel& clouds, CloudSyncStates& states,
             ViewFlags& flags, TrayAndIcon& tray, NamedLock& lock);

  // Writes the cloud's quota texts into its sync record. False when the active cloud is not the
  // public one, whose quota is shown.
  bool update(const std::u16string& cloudId);
  // The same for a caller that has just read the active cloud's id (a settle reads it once); an
  // empty one is looked up again.
  bool update(const std::u16string& cloudId, const std::u16string& activeCloudId);

 private:
  // Builds the public cloud's texts; always true.
  bool build(const std::u16string& cloudId);

  const PanelLocalization& localization_;
  CloudModel& clouds_;
  CloudSyncStates& states_;
  ViewFlags& flags_;
  TrayAndIcon& tray_;
  NamedLock& lock_;

  // The texts last built and what they were built from; guarded by lock_.
  struct Built {
    bool built = false;
    std::u16string cloudId;
    int64_t used = 0, total = 0;
    double percentage = 0;
    uint64_t textsRevision = 0;
    std::u16string percentageText, quotaText;
  };
  Built built_;
};

}  // namespace filespanel
