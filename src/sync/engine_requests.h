// The requests to the sync engine that carry no job header: the engine's transfer preferences,
// the panel's observer, and the panel's own announcement of a changed sync preference. Each
// builder answers the serialized "message" document, or the empty text when it cannot be built.
#pragma once

#include <string>

namespace filespanel {

inline constexpr const char16_t* kPreferencesGetRequest = u"sync.in.request.preferences.get";
inline constexpr const char16_t* kPreferencesUpdateRequest = u"sync.in.request.preferences.update";
inline constexpr const char16_t* kObserverCreateRequest = u"sync.in.request.observer.create";
inline constexpr const char16_t* kObserverDestroyRequest = u"sync.in.request.observer.destroy";
inline constexpr const char16_t* kUpdatePreferencesCommand = u"hubc.files.updatePreferences";

std::u16string preferencesGetRequest(const std::u16string& requestId);
std::u16string preferencesUpdateRequest(const std::u16string& requestId,
                                        const std::u16string& downloadRate,
                                        const std::u16string& uploadRate);
// Observes the six job notifications of the user's "files" jobs.
std::u16string observerCreateRequest(const std::u16string& userId, const std::u16string& requestId);
std::u16string observerDestroyRequest(const std::u16string& requestId,
                                      const std::u16string& observerId);
// `sync` is "on" or "off".
std::u16string updatePreferencesCommand(const std::u16string& cloudId, const std::u16string& sync);

}  // namespace filespanel
