// What the engine's handlers log when a message names a cloud the panel has no business with: the
// message is ignored and keeps nothing, and one line per kind of message (an OnceNotice with this
// format) says so the first time, so that a peer repeating it cannot flood the host's log.
#pragma once

namespace filespanel {

// A fixed log text: the kind of message ("a quota", "file events", ...), then the cloud id.
inline constexpr const char16_t* kUnknownCloudNotice =
    u"Ignoring %s from Driftwell for cloudId : %s: the panel has no such cloud or job";

}  // namespace filespanel
