// The road of one status notification: processMessage, the intake's gate and queue, the status
// rules, the view-state update and UpdateView's decision, once with a view that has not changed
// (nothing is sent to the UI) and once with one that has (the "UPDATE_VIEW" document is built and
// sent). Both are reported as ratios to the honest baseline, the bare XML library doing the same
// reading: the same UTF-16 text converted strictly to UTF-8, parsed, the same five queries run
// and each answer converted back to UTF-16, with no project code.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "bench_controller.h"
#include "filespanel/plugin.h"
#include "foundation/xml_parser.h"
#include "ratio_reporter.h"
#include "recording_host.h"

namespace filespanel::bench {
namespace {

const char16_t kStatus[] =
    u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid><status>success</status>"
    u"<majorstate>idle</majorstate><minorstate>complete</minorstate></message>";
// The same cloud transferring: alternated with kStatus, every status changes the view.
const char16_t kSyncingStatus[] =
    u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid><status>success</status>"
    u"<majorstate>syncing</majorstate><minorstate>transferring</minorstate></message>";

// The five questions the road asks of a status.
const char* const kQueries[] = {"//message/cloudid", "//message/status", "//message/majorstate",
                                "//message/minorstate", "//message/doNotNotify"};
const char16_t* const kQueries16[] = {u"//message/cloudid", u"//message/status",
                                      u"//message/majorstate", u"//message/minorstate",
                                      u"//message/doNotNotify"};

// Strict UTF-16 to UTF-8 in one pass over a buffer sized once: what any caller of the library
// must do first. A lone surrogate fails the conversion.
bool bareToUtf8(std::u16string_view in, std::string& out) {
  out.resize(in.size() * 3);
  char* o = out.data();
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c > 0xDBFF || i + 1 == in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) {
        return false;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
    }
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

// Strict UTF-8 to UTF-16, the same way back (truncated, overlong or surrogate forms fail).
bool bareToUtf16(std::string_view in, std::u16string& out) {
  out.resize(in.size());
  char16_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  for (size_t i = 0; i < in.size();) {
    uint32_t c = s[i];
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    if (extra == 3 && (c & 0xF8) != 0xF0) return false;
    if (extra > 0 && i + extra >= in.size()) return false;  // truncated
    if (extra > 0) {
      c &= 0x3F >> extra;
      for (size_t k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return false;
        c = (c << 6) | (s[i + k] & 0x3F);
      }
      static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
      if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(c);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

// Each iteration's work is a function of its own, so that scripts/bench-instructions can count
// its instructions per call.
[[gnu::noinline]] void deliverStatus(const char16_t* status = kStatus) {
  HostMessage record = testing::hostRecord(u"sync.out.notify.job.status", status);
  ReleaseStringFn release = nullptr;
  const char16_t* reply = processMessage(&record, &release);
  benchmark::DoNotOptimize(reply);
  if (release) release(reply);
}

[[gnu::noinline]] bool readStatusBare(const std::u16string& text) {
  std::string utf8;
  if (!bareToUtf8(text, utf8)) return false;
  pugi::xml_document document;
  if (!document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return false;
  }
  for (const char* query : kQueries) {
    std::u16string value;
    if (!bareToUtf16(document.select_node(query).node().child_value(), value)) return false;
    benchmark::DoNotOptimize(value);
  }
  return true;
}

[[gnu::noinline]] void readStatusThroughParser(const std::u16string& text) {
  XMLParser parser;
  benchmark::DoNotOptimize(parser.initWithXMLString(text));
  for (const char16_t* query : kQueries16) {
    std::u16string value;
    parser.stringValueForXQuery(query, value);
    benchmark::DoNotOptimize(value);
  }
}

void BM_StatusBarePugixml(benchmark::State& state) {
  const std::u16string text = kStatus;
  for (auto _ : state) {
    if (!readStatusBare(text)) state.SkipWithError("the bare reading failed");
  }
}
BENCHMARK(BM_StatusBarePugixml);

void BM_StatusRoadUnchangedView(benchmark::State& state) {
  readyController();
  deliverStatus();  // the first one sends the view; the rest find it unchanged
  for (auto _ : state) deliverStatus();
}
BENCHMARK(BM_StatusRoadUnchangedView);
const bool kUnchangedRatio = reportRatio("BM_StatusRoadUnchangedView", "BM_StatusBarePugixml");

void BM_StatusRoadChangedView(benchmark::State& state) {
  FilesPanelBLMessageProcessor& controller = readyController();
  for (auto _ : state) {
    // Forgetting the last view sent makes this status's view a change for the UI.
    filespanel::testing::PanelFeaturesProbe(controller.features())
        .view.records()
        .forgetLastSent(kPublicCloudIdentifier);
    deliverStatus();
  }
}
BENCHMARK(BM_StatusRoadChangedView);
const bool kChangedRatio = reportRatio("BM_StatusRoadChangedView", "BM_StatusBarePugixml");

// A cloud that goes from synced to syncing and back with every status, as a busy cloud does:
// each status changes the view state, the status bar and the icon, and sends the view.
void BM_StatusRoadAlternatingView(benchmark::State& state) {
  readyController();
  bool syncing = false;
  for (auto _ : state) {
    syncing = !syncing;
    deliverStatus(syncing ? kSyncingStatus : kStatus);
  }
}
BENCHMARK(BM_StatusRoadAlternatingView);
const bool kAlternatingRatio = reportRatio("BM_StatusRoadAlternatingView", "BM_StatusBarePugixml");

// The same reading through the project's XMLParser, to show what the wrapper adds.
void BM_StatusParseAndQueries(benchmark::State& state) {
  const std::u16string text = kStatus;
  for (auto _ : state) readStatusThroughParser(text);
}
BENCHMARK(BM_StatusParseAndQueries);
const bool kParserRatio = reportRatio("BM_StatusParseAndQueries", "BM_StatusBarePugixml");

}  // namespace
}  // namespace filespanel::bench
