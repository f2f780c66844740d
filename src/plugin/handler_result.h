// HandlerResult: what a message handler answers, and the constant status texts.
#pragma once

#include <string>

namespace filespanel {

// A status, when set, points at a constant that lives as long as the library and is returned to
// the host as it is; otherwise a non-empty text is copied into a buffer the host releases.
struct HandlerResult {
  std::u16string text;
  const char16_t* status = nullptr;
};

// Arrays, not pointers, so every translation unit sees the one object with one address.
inline constexpr char16_t kStatusSuccess[] = u"Success";
inline constexpr char16_t kStatusFailure[] = u"Failure";

// The result with its status set to a constant text.
inline HandlerResult answer(HandlerResult result, const char16_t* status) {
  result.status = status;
  return result;
}

}  // namespace filespanel
