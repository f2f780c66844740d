// The controller's named locks, constructed in this order. Each guards only the data its comment
// names; no operation holds two of them at once.
#pragma once

#include "foundation/named_lock.h"

namespace filespanel {

struct PanelLocks {
  // The status intake: pending statuses by cloud, the queue of clouds, the draining flag.
  NamedLock driftwell{u"FilesPanel_Driftwell"};
  // The flag that marks that jobs stopped for lost connectivity are being re-enabled.
  NamedLock noNetworkFailure{u"HUBC.FILES.BL.NoNetworkFailure.LOCK.ID"};
  // The per-cloud shown flags of the three sync error dialogs (the last one also guards sending
  // the clean-up-failed dialog).
  NamedLock localFolderMissingDialog{u"HUBC.FILES.BL.LocalFolderMissingDialog.LOCK.ID"};
  NamedLock folderRestoreFailedDialog{u"HUBC.FILES.BL.FolderRestoreFailedDialog.LOCK.ID"};
  NamedLock folderCreationFailedDialog{u"HUBC.FILES.BL.FolderCreationFailedDialog.LOCK.ID"};
  // The building of a cloud's quota texts.
  NamedLock updateQuotaString{u"HUBC.FILES.BL.UpdateQuotaString.LOCK.ID"};
  // A cloud's recent-file lists, its pending file operations and its sync-completed flag.
  NamedLock recentlyChangedFiles{u"HUBC.FILES.BL.RecentlyChangedFiles.LOCK.ID"};
};

}  // namespace filespanel
