// ViewUpdates: what the job lifecycle and the engine's answers ask of the view presenter. Every
// call is made with no lock held, so the presenter may send to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugin/unbound_notice.h"
#include "sync/status_fields.h"

namespace filespanel {

// The engine's progress counters, read as numbers (absent when the element was missing): the
// texts show the numbers, never what else a peer put in the elements.
struct SyncProgressTexts {
  std::optional<int32_t> items;
  std::optional<int32_t> total;
  std::optional<int32_t> secondsLeft;
};

// What processing an engine status read of the records just before its settle: the cloud's sync
// preference and the active cloud, which the settle would otherwise read again at once.
struct StatusReadings {
  const std::u16string& preference;
  const std::u16string& activeCloudId;
};

class ViewUpdates {
 public:
  virtual ~ViewUpdates() = default;
  // Settles the cloud's view state after an engine state (or none) and shows what follows;
  // `status` is what was read from the engine's message (empty when there was none).
  virtual void updateViewState(int32_t driftwellState, const StatusFields& status,
                               const std::u16string& cloudId) = 0;
  // The same for an engine status, given what its processing has just read. A presenter that
  // has no use for the readings settles as updateViewState does.
  virtual void settleStatus(int32_t driftwellState, const StatusFields& status,
                            const std::u16string& cloudId, const StatusReadings&) {
    updateViewState(driftwellState, status, cloudId);
  }
  // Rebuilds the cloud's quota texts from its used and total space.
  virtual void updateQuotaTexts(const std::u16string& cloudId) = 0;
  // Sends the panel UI the view of the cloud (empty: the active cloud) when it changed.
  virtual void refreshView(const std::u16string& cloudId) = 0;
  virtual void hideStatusBar() = 0;
  // The syncing status bar with the engine's counters, while the cloud is syncing.
  virtual void showSyncProgress(const std::u16string& cloudId,
                                const SyncProgressTexts& progress) = 0;
  // The status bar after the user paused or resumed sync from it.
  virtual void showPausedByUser() = 0;
  virtual void showResumedByUser() = 0;
};

// Until a view presenter is bound nothing is shown.
class UnboundViewUpdates : public ViewUpdates {
 public:
  explicit UnboundViewUpdates(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void updateViewState(int32_t, const StatusFields&, const std::u16string& cloudId) override {
    notice_.skipped(u"updateViewState", cloudId);
  }
  void updateQuotaTexts(const std::u16string& cloudId) override {
    notice_.skipped(u"updateQuotaTexts", cloudId);
  }
  void refreshView(const std::u16string& cloudId) override {
    notice_.skipped(u"refreshView", cloudId);
  }
  void hideStatusBar() override { notice_.skipped(u"hideStatusBar", u""); }
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts&) override {
    notice_.skipped(u"showSyncProgress", cloudId);
  }
  void showPausedByUser() override { notice_.skipped(u"showPausedByUser", u""); }
  void showResumedByUser() override { notice_.skipped(u"showResumedByUser", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
