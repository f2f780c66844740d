// The requests by which the panel reads and writes its stored values at the container's
// preferences extension ("K7Prefs_CoreExt" 1.0): "GetValue" and "SetValue" with a "k7prefs"
// payload, sent through the message manager with its command-line identity.
#pragma once

#include <string>

#include "plugin/host_sender.h"

namespace filespanel {

inline constexpr const char16_t* kPrefsAppletId = u"K7Prefs_CoreExt";
inline constexpr const char16_t* kPrefsAppletVersion = u"1.0";

// The reply text, which is the stored value (empty for none); empty without sending when the
// payload cannot be built. `global` adds a "global" element after "encrypted".
std::u16string getPreferenceValue(HostSender& manager, const std::u16string& appId,
                                  const std::u16string& key, const std::u16string& defaultValue,
                                  bool global = false);

// True when the payload was built and sent; the reply is not read.
bool setPreferenceValue(HostSender& manager, const std::u16string& appId, const std::u16string& key,
                        const std::u16string& value);

}  // namespace filespanel
