// The sign-in wait of the controller: a heap-allocated auto-reset event behind a handle, created
// not signalled, with a 20-second bounded wait and integer results. Null handles are refused and
// logged rather than dereferenced. Tags "OOBEEvents" and "OOBEEventsIntl".
#pragma once

#include "foundation/auto_reset_event.h"

namespace filespanel {

struct OOBE_Event_t {
  AutoResetEvent event;
};

inline constexpr Milliseconds kEventWaitBound{20000};

enum EventWaitResult : int {
  kEventSignalled = 0,
  kEventTimedOut = 1,
  kEventWaitFailed = 2,  // also for a null event
};

// A new event, not signalled; null when it cannot be created.
OOBE_Event_t* CreateEvnt();
void SetEvnt(OOBE_Event_t* event);
// Waits at most kEventWaitBound (through Clock), then leaves the event not signalled.
int WaitforEvent(OOBE_Event_t* event);
// Frees the event: 0, or -1 for a null event.
int DestroyEvent(OOBE_Event_t* event);

}  // namespace filespanel
