// What one delivery costs at the boundary: copying the record in, finding the handler by name and
// handing back a constant or a copied reply.
#include <benchmark/benchmark.h>

#include "filespanel/plugin.h"
#include "plugin/handler_registry.h"
#include "recording_host.h"

namespace filespanel {
namespace {

void registerBenchHandlers() {
  static bool done = [] {
    registerDataHandler(u"bench.status",
                        [](ProcessMessageManager&, HandlerResult r, const std::u16string&) {
                          r.status = kStatusSuccess;
                          return r;
                        });
    registerDataHandler(u"bench.text",
                        [](ProcessMessageManager&, HandlerResult r, const std::u16string& data) {
                          r.text = data;
                          return r;
                        });
    return true;
  }();
  (void)done;
}

const char16_t kPayload[] =
    u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid><major>Syncing</major>"
    u"<minor>Uploading</minor></message>";

void BM_DispatchConstantReply(benchmark::State& state) {
  registerBenchHandlers();
  HostMessage record = testing::hostRecord(u"bench.status", kPayload);
  for (auto _ : state) {
    ReleaseStringFn slot = nullptr;
    benchmark::DoNotOptimize(processMessage(&record, &slot));
  }
}
BENCHMARK(BM_DispatchConstantReply);

void BM_DispatchCopiedReply(benchmark::State& state) {
  registerBenchHandlers();
  HostMessage record = testing::hostRecord(u"bench.text", kPayload);
  for (auto _ : state) {
    ReleaseStringFn slot = nullptr;
    const char16_t* reply = processMessage(&record, &slot);
    if (slot) slot(reply);
  }
}
BENCHMARK(BM_DispatchCopiedReply);

}  // namespace
}  // namespace filespanel
