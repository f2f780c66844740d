// UiChannel: the way to the panel's own UI applet. It knows whether the UI has announced itself
// and whether the panel is shown, and sends to the UI only while it runs; before that it asks the
// container to launch the UI, which then catches up through its start-up request.
// Shared between handler threads: the flags are atomics and the instance set is guarded.
#pragma once

#include <atomic>
#include <set>
#include <string>

#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "plugin/host_sender.h"

namespace filespanel {

inline constexpr const char16_t* kUiAppletId = u"FilesPanel_UI";
inline constexpr const char16_t* kUiAppletVersion = u"1.0";
inline constexpr size_t kMaxUiInstances = 64;

class UiChannel : public SessionListener {
 public:
  explicit UiChannel(HostSender& host) : host_(host) {}

  // True when the UI runs and the message went out; false when it was dropped.
  bool send(const std::u16string& name, const std::u16string& data, UiDelivery delivery);
  // Asks the container to start the UI when it does not run; the container's reply ("false"
  // when the UI was not launched).
  std::u16string launchIfNotRunning(UiDelivery delivery);
  // The document naming this applet to the container, as the launch request carries it.
  std::u16string launchArguments() const;

  bool isInitialized() const { return isUIInitialized_.load(); }
  void setInitialized(bool initialized) { isUIInitialized_.store(initialized); }
  bool isPanelVisible() const { return isPanelVisible_.load(); }
  void setPanelVisible(bool visible) { isPanelVisible_.store(visible); }

  std::set<std::u16string> instances() const;
  // Each UI that announced itself names its instance. A UI that starts again and again without
  // quitting cannot grow the set past kMaxUiInstances; later ids are not kept.
  bool addInstance(const std::u16string& instanceId);
  void forgetInstance(const std::u16string& instanceId);
  void forgetInstances();
  // SessionListener: the signed-out user's UI instances are forgotten.
  void userSignedOut() override { forgetInstances(); }

 private:
  HostSender& host_;
  std::atomic<bool> isUIInitialized_{false};
  std::atomic<bool> isPanelVisible_{false};
  mutable Mutex mutex_;
  std::set<std::u16string> instances_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
