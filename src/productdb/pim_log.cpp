/*
 * Keeps the layer's log sink in an atomic pointer, so threads may set and read it concurrently.
 */
#include "productdb/pim_log.h"

#include <atomic>

namespace filespanel {
namespace {
std::atomic<LogFn> g_sink{nullptr};
}  // namespace

void setPIMLayerLogSink(LogFn sink) { g_sink.store(sink); }
LogFn pimLayerLogSink() { return g_sink.load(); }

}  // namespace filespanel
