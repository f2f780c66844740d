/*
 * Each function here fills one PayloadBuilder, rooted at "message", with child elements in the
 * order written and returns what finish() produces. They share no state and send nothing, so the
 * caller delivers the text.
 */
#include "sync/engine_requests.h"

#include "foundation/payload_builder.h"
#include "sync/job_manager.h"

namespace filespanel {

std::u16string preferencesGetRequest(const std::u16string& requestId) {
  PayloadBuilder message(u"message");
  message.add(u"type", kPreferencesGetRequest);
  message.add(u"requestid", requestId);
  return message.finish();
}

// Both rates go in as the text given, with no range or number check here, so the caller must pass
// values the engine accepts.
std::u16string preferencesUpdateRequest(const std::u16string& requestId,
                                        const std::u16string& downloadRate,
                                        const std::u16string& uploadRate) {
  PayloadBuilder message(u"message");
  message.add(u"type", kPreferencesUpdateRequest);
  message.add(u"requestid", requestId);
  message.add(u"downloaddatarate", downloadRate);
  message.add(u"uploaddatarate", uploadRate);
  return message.finish();
}

std::u16string observerCreateRequest(const std::u16string& userId,
                                     const std::u16string& requestId) {
  // One observe element is written per entry, so adding or removing a notification here changes
  // what the observer receives and nothing else in the document.
  static constexpr const char16_t* kObserved[] = {
      u"sync.out.notify.job.status",       u"sync.out.notify.job.progress",
      u"sync.out.notify.job.quota",        u"sync.out.notify.job.fileevent",
      u"sync.out.notify.job.fileprogress", u"sync.out.notify.job.menuselected"};
  PayloadBuilder message(u"message");
  message.add(u"filteruserid", userId);
  message.add(u"type", kObserverCreateRequest);
  message.add(u"requestid", requestId);
  message.add(u"filterjob", kJobName);
  for (const char16_t* type : kObserved) {
    // add() returns the new element, which addAttribute needs as its target. The element's text
    // stays empty because the notification name travels in the type attribute.
    message.addAttribute(message.add(u"observe", u""), u"type", type);
  }
  return message.finish();
}

std::u16string observerDestroyRequest(const std::u16string& requestId,
                                      const std::u16string& observerId) {
  PayloadBuilder message(u"message");
  message.add(u"requestid", requestId);
  message.add(u"observerid", observerId);
  message.add(u"type", kObserverDestroyRequest);
  return message.finish();
}

// Unlike the engine requests above, this document holds neither a type nor a requestid, so the
// command name has to be supplied outside it.
std::u16string updatePreferencesCommand(const std::u16string& cloudId, const std::u16string& sync) {
  PayloadBuilder message(u"message");
  message.add(u"cloud-id", cloudId);
  message.add(u"sync", sync);
  return message.finish();
}

}  // namespace filespanel
