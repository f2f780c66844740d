/*
 * Wraps an auto-reset event in create, set, wait and destroy functions that report trouble through
 * null or integer results. The caller owns the pointer from CreateEvnt and must pass it to
 * DestroyEvent once, after the last set or wait on it has returned.
 */
#include "foundation/oobe_events.h"

#include <new>
#include <system_error>

#include "foundation/log_sink.h"

namespace filespanel {
namespace {
constexpr const char16_t* kTag = u"OOBEEvents";
}  // namespace

OOBE_Event_t* CreateEvnt() {
  OOBE_Event_t* created = nullptr;
  try {
    // A failed allocation yields null, while a system_error from building the event is caught;
    // both reach the same check below.
    created = new (std::nothrow) OOBE_Event_t();
  } catch (const std::system_error&) {
    created = nullptr;
  }
  if (created == nullptr) {
    logUtility(kLogError, u"OOBEEventsIntl", u"Failed to create Event");
    logUtility(kLogWarning, kTag, u"Failed in CreateEvnt");
    return nullptr;
  }
  created->event.reset();
  return created;
}

void SetEvnt(OOBE_Event_t* event) {
  if (event == nullptr) {
    logUtility(kLogError, kTag, u"NULL OOBE_Event_t object passed in SetEvnt ");
    return;
  }
  event->event.set();
}

int WaitforEvent(OOBE_Event_t* event) {
  if (event == nullptr) {
    logUtility(kLogError, kTag, u"NULL OOBE_Event_t object passed in WaitforEvent ");
    return kEventWaitFailed;
  }
  try {
    // A false answer from the bounded wait becomes kEventTimedOut, so callers can tell it from a
    // wait that threw.
    return event->event.wait(kEventWaitBound) ? kEventSignalled : kEventTimedOut;
  } catch (const std::system_error&) {
    return kEventWaitFailed;
  }
}

int DestroyEvent(OOBE_Event_t* event) {
  if (event == nullptr) {
    logUtility(kLogError, kTag, u"NULL OOBE_Event_t object passed in DestroyEvent ");
    return -1;
  }
  delete event;
  return 0;
}

}  // namespace filespanel
