// ViewSender: sends the panel UI the view of a cloud (the "UPDATE_VIEW" document) when what the UI
// would show differs from the last view sent, and sends the newest again when another thread's
// older view may have reached the UI after it.
//
// Shared between handler threads: the records and the states guard themselves, and no lock is
// held while it sends.
#pragma once

#include <optional>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "localization/panel_localization.h"
#include "plugin/host_sender.h"
#include "sync/cloud_sync_state.h"
#include "view/ui_channel.h"
#include "view/view_panel_state.h"
#include "view/view_records.h"

namespace filespanel {

class ViewSender {
 public:
  // All of them must outlive the sender; `records` are the presenter's records of what was sent.
  ViewSender(HostSender& host, UiChannel& ui, const PanelLocalization& localization,
             CloudModel& clouds, CloudSyncStates& states, ViewRecords& records,
             PortSlot<ViewPanelState>& panel);

  // Sends the cloud's view (the active cloud's for an empty id) when it changed.
  void refreshView(const std::u16string& requestedCloudId);
  // The same for a caller that has just read the active cloud (a settle): its first look goes by
  // that reading; a look again, after another thread's view, reads the active cloud afresh.
  void refreshView(const std::u16string& requestedCloudId, const std::u16string& activeCloudId);

 private:
  // Sends the cloud's view when it differs from the last one sent; what it sent, or nothing.
  // `activeCloudId` is the active cloud as just read.
  std::optional<LastViewSent> sendViewIfChanged(const std::u16string& cloudId,
                                                const std::u16string& activeCloudId);
  // `knownActive`, when given, is the active cloud as the caller read it, for the first look.
  void refresh(const std::u16string& requestedCloudId, const std::u16string* knownActive);
  // Whether the UI would show the two alike: the space matters only where the view shows it.
  static bool sameView(const LastViewSent& a, const LastViewSent& b);
  std::u16string text(TextKey key) const { return localization_.text(key); }

  HostSender& host_;
  UiChannel& ui_;
  const PanelLocalization& localization_;
  CloudModel& clouds_;
  CloudSyncStates& states_;
  ViewRecords& records_;
  PortSlot<ViewPanelState>& panel_;
};

}  // namespace filespanel
