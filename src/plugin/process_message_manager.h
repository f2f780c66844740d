// ProcessMessageManager: the base of the panel controller.
//
// It keeps what the command line told the applet about itself and the host's callbacks, finds the
// handler of each delivered message by name in its own table, and offers every send to the host's
// core, the container, other applets and the related UI applet. Identity and callbacks are written
// once by initializeApplet(); the related applet is learned on first use under its own mutex.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "filespanel/plugin.h"
#include "foundation/log_sink.h"
#include "foundation/mutex.h"
#include "plugin/handler_result.h"
#include "plugin/handler_table.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_sender.h"
#include "plugin/message.h"

namespace filespanel {

class ProcessMessageManager : public HostSender {
 public:
  ProcessMessageManager() = default;
  ~ProcessMessageManager() override = default;
  ProcessMessageManager(const ProcessMessageManager&) = delete;
  ProcessMessageManager& operator=(const ProcessMessageManager&) = delete;

  // Copies the callbacks, installs the utility log sink and reads the command line. Returns 1.
  virtual int32_t initializeApplet(const char16_t* commandLine, const HostInterface* host);
  // Destroys the managers of the instance registry. Returns 0.
  virtual int32_t finalizeApplet(const char16_t* text);
  // Runs the handler registered for `name`; false (and a warning) when there is none.
  virtual bool dispatchMessage(const std::u16string& name, const std::u16string& data,
                               HandlerResult& result, const Message& message);
  // The same for a record straight from the host, as the entry points deliver to the
  // controller: the name is looked up as it is, and only what the handler takes is copied (the
  // data for a data handler, the whole Message for a message handler). Answers the handler's
  // result, returned straight into the caller's, or an empty one (and a warning) when there is
  // none. Every text pointer of the record must be non-null, except auxText.
  HandlerResult dispatchRecord(const HostMessage& record);
  const HostCallbacks* hostCallbacks() const override { return &callbacks_; }
  // The handlers of this manager; registered at initialization, looked up on every delivery.
  HandlerTable& handlers() { return handlers_; }

  // Fills the empty source fields from the command-line identity and sends; returns the reply.
  virtual std::u16string sendMessageRecord(Message& message);
  std::u16string sendToCore(SendText name, SendText data) override;
  virtual std::u16string sendToCoreFlagged(SendText name, SendText data);
  virtual std::u16string sendToContainer(SendText name, SendText data);
  virtual std::u16string sendToContainerFlagged(SendText name, SendText data);
  std::u16string sendToApplet(SendText targetId, SendText targetVersion, SendText name,
                              SendText data) override;
  std::u16string sendToAppletFlagged(SendText targetId, SendText targetVersion, SendText name,
                                     SendText data) override;
  std::u16string sendToRelatedApplet(SendText name, SendText data, uint8_t flag1) override;
  virtual std::u16string sendRecordToRelatedApplet(const Message& message);
  virtual int32_t optionalQuery() { return 0; }

  bool isHighDPI() const { return isHighDPI_; }
  const std::u16string& appletId() const override { return appletId_; }
  const std::u16string& appletVersion() const override { return appletVersion_; }
  const std::u16string& appletInstanceId() const override { return appletInstanceId_; }
  const std::u16string& appletDir() const override { return appletDir_; }
  std::u16string relatedAppletName() const;
  std::u16string relatedAppletVersion() const;

 private:
  std::u16string send(const char16_t* kind, SendText targetId, SendText targetVersion,
                      SendText name, SendText data, uint8_t flag1);

  // Written only by initializeApplet(), which the host calls before any delivery.
  bool isHighDPI_ = false;
  std::u16string appletId_;
  std::u16string appletVersion_;
  std::u16string appletInstanceId_;
  std::u16string appletDir_;
  HostCallbacks callbacks_;
  HandlerTable handlers_;

  mutable Mutex relatedMutex_;
  std::u16string relatedAppletName_ GUARDED_BY(relatedMutex_);
  std::u16string relatedAppletVersion_ GUARDED_BY(relatedMutex_);
};

}  // namespace filespanel
