#include "view/quota_texts.h"

#include <utility>

#include "foundation/text_order.h"
#include "foundation/text_utils.h"
#include "localization/text_format.h"

namespace filespanel {

QuotaTexts::QuotaTexts(const PanelLocalization& localization, CloudModel& clouds,
                       CloudSyncStates& states, ViewFlags& flags, TrayAndIcon& tray,
                       NamedLock& lock)
    : localization_(localization),
      clouds_(clouds),
      states_(states),
      flags_(flags),
      tray_(tray),
      lock_(lock) {}

bool QuotaTexts::update(const std::u16string& cloudId) {
  // The active cloud is looked up before the lock: the lookup may ask the host.
  if (!isPublicCloudId(clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored))) return false;
  return build(cloudId);
}

bool QuotaTexts::update(const std::u16string& cloudId, const std::u16string& activeCloudId) {
  // None read yet: the lookup asks the host again, as it always did.
  if (activeCloudId.empty()) return update(cloudId);
  if (!isPublicCloudId(activeCloudId)) return false;
  return build(cloudId);
}

bool QuotaTexts::build(const std::u16string& cloudId) {
  bool warn = false;
  {
    // Only the building of the texts is exclusive; the notification goes out after the lock.
    NamedLockHolder lock(lock_);
    const LocalizedTextTable& table = localization_.texts();
    const uint64_t revision = table.revision();
    struct Space {
      int64_t used, total;
      double percentage;
      bool textsKept;  // the record still holds the texts last built for this cloud
    };
    const Space state = states_.read(cloudId, [&](const CloudSyncState& s) {
      return Space{s.usedSpace, s.totalSpace, quotaPercentage(s),
                   sameText(s.percentageText, built_.percentageText) &&
                       sameText(s.quotaText, built_.quotaText)};
    });
    const double p = state.percentage;
    // The warning goes out once as the quota nears its end, and again after it fell back.
    if (p >= 95 && p < 100) {
      warn = !flags_.isStorageLimitWarningShown.exchange(true);
    } else {
      flags_.isStorageLimitWarningShown.store(false);
    }
    // Most statuses leave the space as it was: the texts are built again only when the space, its
    // percentage, the localized texts or the record's texts changed since they were last built.
    const bool unchanged = state.textsKept && built_.built && sameText(built_.cloudId, cloudId) &&
                           built_.used == state.used && built_.total == state.total &&
                           built_.percentage == p && built_.textsRevision == revision;
    if (!unchanged) {
      std::u16string percentageText = localization_.text(TextKey::PercentageText);
      std::u16string quotaText = localization_.text(TextKey::QuotaText);
      ReplaceAll(percentageText, u"@#<percentage>@#", formatDecimal(table, p));
      ReplaceAll(quotaText, u"@#<usedSpace>@#", formatSize(table, state.used));
      ReplaceAll(quotaText, u"@#<totalSpace>@#", formatSize(table, state.total));
      built_ = {true, cloudId, state.used, state.total, p, revision, percentageText, quotaText};
      states_.update(cloudId, [&](CloudSyncState& record) {
        record.percentageText = std::move(percentageText);
        record.quotaText = std::move(quotaText);
      });
    }
  }
  if (warn) {
    TrayNotificationData record;
    record.message = localization_.text(TextKey::Err_AboutToReachStorageLimit_Notification);
    tray_.showPanelTrayNotification(std::move(record));
  }
  return true;
}

}  // namespace filespanel
