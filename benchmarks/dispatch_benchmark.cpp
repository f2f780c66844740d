// What one delivery costs at the boundary: finding the handler by name and handing back a
// constant or a copied reply. Each is reported as a ratio to the bare equivalent in the same
// run: a std::map keyed by the same names as the controller's table, looked up by the record's
// name, and the reply copied (the constant into a string, the copied reply into a fresh buffer).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "bench_controller.h"
#include "filespanel/plugin.h"
#include "ratio_reporter.h"
#include "recording_host.h"

namespace filespanel::bench {
namespace {

constexpr char16_t kConstantName[] = u"bench.status";
constexpr char16_t kDataConstantName[] = u"bench.status.data";
constexpr char16_t kTextName[] = u"bench.text";

const char16_t kPayload[] =
    u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid><major>Syncing</major>"
    u"<minor>Uploading</minor></message>";

HandlerTable& benchTable() {
  static HandlerTable& table = []() -> HandlerTable& {
    HandlerTable& t = readyController().handlers();
    t.onData(kConstantName, [](HandlerResult r) {
      r.status = kStatusSuccess;
      return r;
    });
    t.onData(kDataConstantName, [](HandlerResult r, const std::u16string&) {
      r.status = kStatusSuccess;
      return r;
    });
    t.onData(kTextName, [](HandlerResult r, const std::u16string& data) {
      r.text = data;
      return r;
    });
    return t;
  }();
  return table;
}

// The bare table: the same names, each with the reply its handler gives.
using BareTable = std::map<std::u16string, std::u16string, std::less<>>;

const BareTable& bareTable() {
  static const auto table = [] {
    BareTable map;
    for (const std::u16string& name : benchTable().names()) map.emplace(name, kStatusSuccess);
    map[kTextName] = kPayload;
    return map;
  }();
  return table;
}

// Each iteration's work is a function of its own, so that scripts/bench-instructions can count
// its instructions per call.
[[gnu::noinline]] void deliverConstant(const HostMessage& record) {
  ReleaseStringFn slot = nullptr;
  benchmark::DoNotOptimize(processMessage(&record, &slot));
}

[[gnu::noinline]] void deliverCopied(const HostMessage& record) {
  ReleaseStringFn slot = nullptr;
  const char16_t* reply = processMessage(&record, &slot);
  if (slot) slot(reply);
}

[[gnu::noinline]] void lookUpBare(const BareTable& table, const HostMessage& record) {
  auto it = table.find(std::u16string_view(record.name));
  std::u16string reply = it->second;
  benchmark::DoNotOptimize(reply);
}

[[gnu::noinline]] void lookUpBareIntoBuffer(const BareTable& table, const HostMessage& record) {
  auto it = table.find(std::u16string_view(record.name));
  auto* buffer = new char16_t[it->second.size() + 1];
  std::memcpy(buffer, it->second.c_str(), (it->second.size() + 1) * sizeof(char16_t));
  benchmark::DoNotOptimize(buffer);
  delete[] buffer;
}

void BM_DispatchBareLookup(benchmark::State& state) {
  const BareTable& table = bareTable();
  const HostMessage record = testing::hostRecord(kConstantName, kPayload);
  for (auto _ : state) lookUpBare(table, record);
}
BENCHMARK(BM_DispatchBareLookup);

void BM_DispatchBareLookupAndBuffer(benchmark::State& state) {
  const BareTable& table = bareTable();
  const HostMessage record = testing::hostRecord(kTextName, kPayload);
  for (auto _ : state) lookUpBareIntoBuffer(table, record);
}
BENCHMARK(BM_DispatchBareLookupAndBuffer);

// A handler that answers a constant and reads no data.
void BM_DispatchConstantReply(benchmark::State& state) {
  benchTable();
  const HostMessage record = testing::hostRecord(kConstantName, kPayload);
  for (auto _ : state) deliverConstant(record);
}
BENCHMARK(BM_DispatchConstantReply);
const bool kConstantRatio = reportRatio("BM_DispatchConstantReply", "BM_DispatchBareLookup");

// A handler that answers a constant but takes the data, which is copied for it.
void BM_DispatchConstantReplyTakingData(benchmark::State& state) {
  benchTable();
  const HostMessage record = testing::hostRecord(kDataConstantName, kPayload);
  for (auto _ : state) deliverConstant(record);
}
BENCHMARK(BM_DispatchConstantReplyTakingData);
const bool kDataConstantRatio =
    reportRatio("BM_DispatchConstantReplyTakingData", "BM_DispatchBareLookup");

void BM_DispatchCopiedReply(benchmark::State& state) {
  benchTable();
  const HostMessage record = testing::hostRecord(kTextName, kPayload);
  for (auto _ : state) deliverCopied(record);
}
BENCHMARK(BM_DispatchCopiedReply);
const bool kCopiedRatio = reportRatio("BM_DispatchCopiedReply", "BM_DispatchBareLookupAndBuffer");

}  // namespace
}  // namespace filespanel::bench
