// setDriftwellState: stores a cloud's engine state and derives the view state the panel shows
// from it, from the cloud's sync preference and, while the public cloud is active, from the
// cloud's space figures. Log lines: component "FileAppsUI", tag "TyePrivate", level 30.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "plugin/host_callbacks.h"
#include "sync/cloud_sync_state.h"

namespace filespanel {

inline constexpr const char16_t* kPublicCloudId = u"00000000-0000-0000-0000-000000000000";

struct ViewStateDecision {
  uint32_t viewState = FA_STATE_UNDEFINED;
  // Each line with the view state it names, in the order they are logged: at most four, kept in
  // place, so that deciding allocates nothing.
  std::array<std::pair<const char16_t*, uint32_t>, 4> logLines{};
  size_t logLineCount = 0;
};

// The pure rule: no lock, no log.
ViewStateDecision decideViewState(uint32_t currentView, int32_t state, bool syncOn,
                                  const std::u16string& preference, bool publicCloudActive,
                                  int64_t totalSpace, int64_t usedSpace);

// `activeCloudId` is the cloud model's active cloud: the space rules apply only while that is
// the public cloud, whichever cloud is being updated.
void setDriftwellState(CloudSyncStates& states, const HostCallbacks* callbacks,
                       const std::u16string& cloudId, int32_t state, bool syncOn,
                       const std::u16string& preference, const std::u16string& activeCloudId);

}  // namespace filespanel
