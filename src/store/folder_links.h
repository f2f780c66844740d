// FolderLinks: the slots of the ports through which the folder manager reaches the rest of the
// panel — the sync engine's favorites and icons, the container's sign-out and quit commands, the
// cloud model, and the UI's reports. Each starts at its "unbound" default; the controller's wiring
// binds them.
#pragma once

#include <memory>

#include "foundation/port_slot.h"
#include "store/cloud_folder_records.h"
#include "store/folder_favorites.h"
#include "store/folder_move_reports.h"
#include "store/sign_out_and_quit.h"

namespace filespanel {

struct FolderLinks {
  explicit FolderLinks(const HostCallbacks* callbacks)
      : favorites(std::make_shared<UnboundFolderFavorites>(callbacks)),
        signOutAndQuit(std::make_shared<UnboundSignOutAndQuit>(callbacks)),
        clouds(std::make_shared<UnboundCloudFolderRecords>(callbacks)),
        reports(std::make_shared<UnboundFolderMoveReports>(callbacks)) {}

  PortSlot<FolderFavorites> favorites;
  PortSlot<SignOutAndQuit> signOutAndQuit;
  PortSlot<CloudFolderRecords> clouds;
  PortSlot<FolderMoveReports> reports;
};

}  // namespace filespanel
