// An asymmetric memory barrier: one call makes every running thread of the process pass a full
// memory barrier, so the threads on a hot path can order their own stores and loads with a
// compiler fence alone, and only the rare side that must see them pays.
#pragma once

namespace filespanel {

// Whether the system offers the barrier; the first call registers the process for it. Threads
// may rely on processBarrier() only when this answered true.
bool processBarrierAvailable();

// Runs the barrier on every thread of the process; false when it could not be run, and then
// nothing may be concluded from what the other threads' stores look like.
bool processBarrier();

}  // namespace filespanel
