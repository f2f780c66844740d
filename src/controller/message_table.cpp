// The controller's message table. Names are registered group by group in the order the panel's
// peers are listed: the messages whose handler needs the whole record, the data messages of the
// container and the UI, the sync engine's replies and notifications, then the other products'
// requests. A message joins the table when its handler is built; until then the host gets the
// "not defined" answer.
#include "controller/files_panel_bl_message_processor.h"
#include "plugin/handler_registry.h"

namespace filespanel {
namespace {

using DataMember = HandlerResult (FilesPanelBLMessageProcessor::*)(HandlerResult,
                                                                   const std::u16string&);
using MessageMember = HandlerResult (FilesPanelBLMessageProcessor::*)(HandlerResult,
                                                                      const Message&);

// Handlers are registered without a bound object and run on the manager that received the
// message, which is always the controller; any other manager answers "Failure".
void data(const char16_t* name, DataMember member) {
  registerDataHandler(name, [member](ProcessMessageManager& manager, HandlerResult result,
                                     const std::u16string& text) {
    auto* controller = dynamic_cast<FilesPanelBLMessageProcessor*>(&manager);
    if (controller == nullptr) {
      result.status = kStatusFailure;
      return result;
    }
    return (controller->*member)(std::move(result), text);
  });
}

void message(const char16_t* name, MessageMember member) {
  registerMessageHandler(
      name, [member](ProcessMessageManager& manager, HandlerResult result, const Message& record) {
        auto* controller = dynamic_cast<FilesPanelBLMessageProcessor*>(&manager);
        if (controller == nullptr) {
          result.status = kStatusFailure;
          return result;
        }
        return (controller->*member)(std::move(result), record);
      });
}

}  // namespace

void FilesPanelBLMessageProcessor::registerHandlers() {
  using C = FilesPanelBLMessageProcessor;

  // Whole-record messages of the container and the UI.
  message(u"SignedOut", &C::onSignedOut);
  message(u"ShuttingDown", &C::onShuttingDown);

  // Data messages of the container and the UI.
  data(u"SignInComplete", &C::onSignInComplete);
  data(u"MoveSyncFolderClickedCancel", &C::onFolderMoveDeclined);
  data(u"NetworkDriveErrorDialogClickedCancel", &C::onFolderMoveDeclined);
  data(u"driftwellTerminated", &C::onDriftwellTerminated);
  data(u"driftwellLaunched", &C::onDriftwellLaunched);
  data(u"freezePanel", &C::onFreezePanel);
  data(u"unFreezePanel", &C::onUnFreezePanel);
  data(u"StatusBarResumeSync", &C::onStatusBarResumeSync);
  data(u"StatusBarPauseSync", &C::onStatusBarPauseSync);
  data(u"canSelfUpdate", &C::onCanSelfUpdate);
  data(u"IsPrivateCloudAvailable", &C::onIsPrivateCloudAvailable);
  data(u"ErrorCustomerSupportClicked", &C::onErrorCustomerSupportClicked);

  // The sync engine's replies and notifications.
  data(u"sync.out.response.job.getquota", &C::onQuota);
  data(u"sync.out.response.job.getstatus", &C::onJobStatusResponse);
  data(u"sync.out.notify.job.progress", &C::onProgress);
  data(u"sync.out.response.preferences.get", &C::onEnginePreferences);
  data(u"sync.out.response.preferences.update", &C::onEnginePreferencesSaved);
  data(u"sync.out.response.job.enable", &C::onEnableDisable);
  data(u"sync.out.response.job.disable", &C::onEnableDisable);
  data(u"sync.out.response.job.create", &C::onJobCreated);
  data(u"sync.out.response.job.destroy", &C::onJobDestroyed);
  data(u"sync.out.response.job.restart", &C::onJobRestarted);
  data(u"sync.out.response.observer.create", &C::onObserverCreated);
  data(u"sync.out.response.job.geturl", &C::onUrl);
  data(u"sync.out.notify.job.quota", &C::onQuota);
  data(u"sync.out.notify.job.status", &C::onJobStatus);
  data(u"sync.out.response.job.getpath", &C::onPath);
  data(u"sync.out.notify.job.menuselected", &C::onMenuSelected);
  data(u"sync.out.response.auth.grant", &C::onAuthGranted);
  data(u"sync.out.response.auth.update", &C::onAuthGranted);
  data(u"sync.out.response.auth.invalidate", &C::onAuthWithdrawn);
  data(u"sync.out.broadcast.auth.failed", &C::onAuthWithdrawn);
  data(u"sync.out.response.app.ping", &C::onPing);
}

}  // namespace filespanel
