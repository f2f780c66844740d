// Typed logging through the host's variadic UTF-16 log callback.
//
// The callback is a C variadic function, so nothing but C types may be passed to it. writeLog()
// accepts UTF-16 strings (std::u16string or const char16_t*) and 32-bit integers only; any other
// argument type is a compile error, which keeps a std::u16string object from ever reaching "...".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "filespanel/plugin.h"

namespace filespanel {

enum LogLevel : int32_t {
  kLogFine = 10,     // payloads received, state changes
  kLogTrace = 20,    // ordinary traces, warnings about unexpected messages
  kLogInfo = 30,     // lifecycle events and main decisions
  kLogWarning = 40,  // caught exceptions and recoverable faults
  kLogError = 50,    // errors
};

inline constexpr const char16_t* kComponentPanel = u"FileAppsUI";
inline constexpr const char16_t* kComponentUtilities = u"OOBEUtils";

namespace log_detail {
inline const char16_t* arg(const std::u16string& text) { return text.c_str(); }
inline const char16_t* arg(const char16_t* text) { return text ? text : u""; }
inline int arg(int value) { return value; }
inline unsigned arg(unsigned value) { return value; }
template <typename T>
void arg(const T&) = delete;  // only UTF-16 texts and 32-bit integers reach the callback
}  // namespace log_detail

// Writes one line to `sink` (nothing when it is null). The fourth text of the callback is always
// empty; `errorContext` is empty except for the few lines that name one.
template <typename... Args>
void writeLogWithContext(LogFn sink, int32_t level, const char16_t* component, const char16_t* tag,
                         const char16_t* errorContext, const char16_t* format,
                         const Args&... args) {
  if (sink == nullptr) return;
  sink(level, component, tag, u"", errorContext, format, log_detail::arg(args)...);
}

template <typename... Args>
void writeLog(LogFn sink, int32_t level, const char16_t* component, const char16_t* tag,
              const char16_t* format, const Args&... args) {
  writeLogWithContext(sink, level, component, tag, u"", format, args...);
}

// The foundation utilities' sink, installed by the message manager at initialization.
void setUtilityLogSink(LogFn sink);
LogFn utilityLogSink();

// Logs for the foundation utilities: component "OOBEUtils". `override` replaces the installed
// sink when a caller passes its own logger.
template <typename... Args>
void logUtility(int32_t level, const char16_t* tag, const char16_t* format, const Args&... args) {
  writeLog(utilityLogSink(), level, kComponentUtilities, tag, format, args...);
}

template <typename... Args>
void logUtilityTo(LogFn override, int32_t level, const char16_t* tag, const char16_t* format,
                  const Args&... args) {
  writeLog(override ? override : utilityLogSink(), level, kComponentUtilities, tag, format,
           args...);
}

}  // namespace filespanel
