#include "view/view_presenter.h"

namespace filespanel {

ViewPresenter::ViewPresenter(HostSender& host, HostLinks& links, UiChannel& ui,
                             const PanelLocalization& localization, CloudModel& clouds,
                             CloudSyncStates& states, PanelPreferences& preferences,
                             SyncJobRecords& jobs, SyncLinks& syncPorts, NamedLock& quotaTextsLock)
    : panel_(std::make_shared<UnboundViewPanelState>(host.hostCallbacks())),
      tray_(host, links, preferences, flags_),
      statusBar_(host, links, localization, states, flags_, panel_, tray_),
      scrim_(host, links, flags_, tray_),
      quotaTexts_(localization, clouds, states, flags_, tray_, quotaTextsLock),
      sender_(host, ui, localization, clouds, states, records_, panel_),
      settler_(host, links, ui, localization, clouds, states, preferences, jobs, syncPorts,
               ViewSettler::Parts{flags_, records_, panel_, tray_, statusBar_, scrim_, quotaTexts_,
                                  sender_}) {}

}  // namespace filespanel
