// SyncLinks: the slots of the ports through which the sync features reach the rest of the panel —
// the session and the view presenter above them, and the subsystems built beside them. Each
// starts at its "unbound" default; the controller's wiring binds them.
#pragma once

#include <memory>

#include "foundation/port_slot.h"
#include "sync/file_operations_notifier.h"
#include "sync/files_service_events.h"
#include "sync/folder_decorations.h"
#include "sync/panel_gate.h"
#include "sync/preference_store.h"
#include "sync/sign_in_progress.h"
#include "sync/sync_error_dialogs.h"
#include "sync/sync_folders.h"
#include "sync/sync_record_store.h"
#include "sync/view_updates.h"

namespace filespanel {

struct SyncLinks {
  explicit SyncLinks(const HostCallbacks* callbacks)
      : gate(std::make_shared<UnboundPanelGate>(callbacks)),
        view(std::make_shared<UnboundViewUpdates>(callbacks)),
        signIn(std::make_shared<UnboundSignInProgress>(callbacks)),
        records(std::make_shared<UnboundSyncRecordStore>(callbacks)),
        folders(std::make_shared<UnboundSyncFolders>(callbacks)),
        decorations(std::make_shared<UnboundFolderDecorations>(callbacks)),
        dialogs(std::make_shared<UnboundSyncErrorDialogs>(callbacks)),
        filesService(std::make_shared<UnboundFilesServiceEvents>(callbacks)),
        preferences(std::make_shared<UnboundPreferenceStore>(callbacks)),
        fileOperations(std::make_shared<UnboundFileOperationsNotifier>(callbacks)) {}

  PortSlot<PanelGate> gate;
  PortSlot<ViewUpdates> view;
  PortSlot<SignInProgress> signIn;
  PortSlot<SyncRecordStore> records;
  PortSlot<SyncFolders> folders;
  PortSlot<FolderDecorations> decorations;
  PortSlot<SyncErrorDialogs> dialogs;
  PortSlot<FilesServiceEvents> filesService;
  PortSlot<PreferenceStore> preferences;
  PortSlot<FileOperationsNotifier> fileOperations;
};

}  // namespace filespanel
