// The container's menu for the panel ("GetMenuList"): what the active cloud's view state allows —
// sync off, open folder, its recent files, pause or resume, the quota and the status — as a
// "menuItemList" document. Empty when the cloud has no usable state.
#pragma once

#include <string>

#include "localization/localized_text_table.h"
#include "session/recent_file_lists.h"
#include "sync/cloud_sync_state.h"

namespace filespanel {

struct ContainerMenuInput {
  std::u16string cloudId;
  CloudSyncState state;
  std::u16string syncPreference;
  // An enable or disable of the cloud's job is unanswered.
  bool switchPending = false;
  RecentFiles recent;
};

std::u16string buildContainerMenu(const ContainerMenuInput& input, const LocalizedTextTable& texts);

}  // namespace filespanel
