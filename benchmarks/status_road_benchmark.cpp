// The road of one status notification: processMessage, the intake's gate and queue, the status
// rules, the view-state update and UpdateView's decision, once with a view that has not changed
// (nothing is sent) and once with one that has (the "UPDATE_VIEW" document is built and sent).
// Beside it, the bare parse of the same document and the queries the road makes of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "foundation/xml_parser.h"
#include "recording_host.h"

namespace filespanel {
namespace {

const char16_t kStatus[] =
    u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid><status>success</status>"
    u"<majorstate>idle</majorstate><minorstate>complete</minorstate></message>";

// A host that answers the container's questions at once and keeps nothing, so the figures are
// the plug-in's own.
const char16_t* answerSend(const HostMessage* message, ReleaseStringFn* release) {
  *release = nullptr;
  if (message == nullptr || message->name == nullptr) return nullptr;
  const std::u16string name = message->name;
  if (name == u"GetValue") return kPublicCloudIdentifier;
  if (name == u"IsOnline" || name == u"IsWindowVisible") return u"true";
  return nullptr;
}

FilesPanelBLMessageProcessor& readyController() {
  static FilesPanelBLMessageProcessor& controller = []() -> FilesPanelBLMessageProcessor& {
    static HostInterface host{};
    host.sendMessage = &answerSend;
    const std::u16string line = testing::commandLine();
    initialize(line.c_str(), &host);
    FilesPanelBLMessageProcessor& c = getController();
    PanelFeatures& f = c.features();
    f.session.setSignedIn(true);
    f.session.setDriftwellLaunched(true);
    f.ui.setInitialized(true);
    f.ui.setPanelVisible(true);
    f.preferences.setSyncPreference(kPublicCloudIdentifier, u"on");
    f.syncStates.update(kPublicCloudIdentifier,
                        [](CloudSyncState& s) { s.usedSpace = 250, s.totalSpace = 1000; });
    return c;
  }();
  return controller;
}

void deliverStatus() {
  HostMessage record = testing::hostRecord(u"sync.out.notify.job.status", kStatus);
  ReleaseStringFn release = nullptr;
  const char16_t* reply = processMessage(&record, &release);
  benchmark::DoNotOptimize(reply);
  if (release) release(reply);
}

void BM_StatusRoadUnchangedView(benchmark::State& state) {
  readyController();
  deliverStatus();  // the first one sends the view; the rest find it unchanged
  for (auto _ : state) deliverStatus();
}
BENCHMARK(BM_StatusRoadUnchangedView);

void BM_StatusRoadChangedView(benchmark::State& state) {
  FilesPanelBLMessageProcessor& controller = readyController();
  for (auto _ : state) {
    // Forgetting the last view sent makes this status's view a change for the UI.
    controller.features().view.records().forgetLastSent(kPublicCloudIdentifier);
    deliverStatus();
  }
}
BENCHMARK(BM_StatusRoadChangedView);

void BM_StatusParseAndQueries(benchmark::State& state) {
  const std::u16string text = kStatus;
  for (auto _ : state) {
    XMLParser parser;
    std::u16string cloud, status, major, minor, doNotNotify;
    benchmark::DoNotOptimize(parser.initWithXMLString(text));
    parser.stringValueForXQuery(u"//message/cloudid", cloud);
    parser.stringValueForXQuery(u"//message/status", status);
    parser.stringValueForXQuery(u"//message/majorstate", major);
    parser.stringValueForXQuery(u"//message/minorstate", minor);
    parser.stringValueForXQuery(u"//message/doNotNotify", doNotNotify);
    benchmark::DoNotOptimize(minor);
  }
}
BENCHMARK(BM_StatusParseAndQueries);

}  // namespace
}  // namespace filespanel
