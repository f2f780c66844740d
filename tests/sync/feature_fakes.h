// Small fakes of the ports the sync features and the view presenter declare: a panel gate the
// test opens and closes, a view port that records what it is asked, and cloud-model ports that
// answer nothing. Thread-safe where the features may call them from several threads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/cloud_model_ports.h"
#include "sync/panel_gate.h"
#include "sync/view_updates.h"
#include "view/view_panel_state.h"

namespace filespanel {

class FakePanelState : public ViewPanelState {
 public:
  bool isSignedIn() override { return signedIn.load(); }
  bool isPanelActive() override {
    ++activeAsked;
    return active.load();
  }
  bool isPanelFrozen() override { return frozen.load(); }
  bool isPanelMasked() override { return false; }
  bool isTYEPEnabled() override { return false; }
  bool isFilesPanelEnabled() override { return true; }

  std::atomic<bool> signedIn{false};
  std::atomic<bool> active{false};
  std::atomic<bool> frozen{false};
  std::atomic<int> activeAsked{0};
};

class RecordingViewPort : public ViewUpdates {
 public:
  void updateViewState(int32_t state, const StatusFields&, const std::u16string& cloudId) override {
    record(u"updateViewState:" + cloudId + u":" + std::u16string(1, u'0' + (state + 1)));
  }
  void updateQuotaTexts(const std::u16string& cloudId) override {
    record(u"updateQuotaTexts:" + cloudId);
  }
  void refreshView(const std::u16string& cloudId) override { record(u"refreshView:" + cloudId); }
  void hideStatusBar() override { record(u"hideStatusBar"); }
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts&) override {
    record(u"showSyncProgress:" + cloudId);
  }
  void showPausedByUser() override { record(u"showPausedByUser"); }
  void showResumedByUser() override { record(u"showResumedByUser"); }

  std::vector<std::u16string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void record(std::u16string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::u16string> calls_;
};

// No UI; the preferences extension knows only the active cloud the test sets.
class SilentCloudPorts : public CloudModelPorts {
 public:
  bool sendToUI(const std::u16string&, const std::u16string&, UiDelivery) override { return false; }
  void sendAnalyticsEvent(const std::u16string&,
                          const std::vector<std::pair<std::u16string, std::u16string>>&) override {}
  void broadcast(const std::u16string&, const std::u16string&) override {}
  void broadcastToAllPanels(const std::u16string&, const std::u16string&) override {}
  void showContainerWindow() override {}
  std::u16string getPreferenceValue(const std::u16string&, const std::u16string& key) override {
    return key == u"activeCloudId" ? activeCloud : u"";
  }
  void setPreferenceValue(const std::u16string&, const std::u16string&,
                          const std::u16string&) override {}
  std::u16string publicCloudName() override { return u"Public"; }
  bool isPublicCloudAllowed() override { return true; }

  std::u16string activeCloud;  // written before the feature runs
};

}  // namespace filespanel
