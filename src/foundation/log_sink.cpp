/*
 * Keeps the utilities' log callback in one atomic pointer, null until a sink is set.
 */
#include "foundation/log_sink.h"

namespace filespanel {
namespace {
std::atomic<LogFn> g_utilitySink{nullptr};
}  // namespace

void setUtilityLogSink(LogFn sink) { g_utilitySink.store(sink); }
LogFn utilityLogSink() { return g_utilitySink.load(); }

}  // namespace filespanel
