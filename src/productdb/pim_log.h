// The optional logger of the installed-product database layer. Nothing is installed by default,
// so the layer's own lines are written only when a caller (a test, a tool) installs a sink.
#pragma once

#include "foundation/log_sink.h"

namespace filespanel {

void setPIMLayerLogSink(LogFn sink);
LogFn pimLayerLogSink();

template <typename... Args>
void logPIM(int32_t level, const char16_t* tag, const char16_t* format, const Args&... args) {
  writeLog(pimLayerLogSink(), level, kComponentPanel, tag, format, args...);
}

}  // namespace filespanel
