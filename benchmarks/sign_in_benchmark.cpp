// A user's first sign-in through the plug-in with 100 and 1000 private clouds: the end of sign-in
// and the engine's grant are delivered, and the sign-in tasks record the user and the clouds, name
// the folders, register the observer, destroy every cloud's old job and wait for the engine's
// answers, then create the active cloud's job. The engine stand-in answers each destroy on a
// thread of its own, as a real engine's answers arrive, so the figure shows how soon the tasks
// hear the last answer. Each repetition is a fresh controller, store and home, for a user seen
// for the first time; 30 repetitions, with the slowest beside the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "../tests/controller/panel_features_probe.h"
#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

std::u16string cloudPayload(int count) {
  std::u16string json = u"[";
  for (int i = 0; i < count; ++i) {
    if (i != 0) json += u",";
    const std::u16string id = u"6F9619FF-8B86-D011-B42D-" + IntToString(100000 + i);
    json += u"{\"id\":\"" + id + u"\",\"name\":\"Cloud " + IntToString(i) + u"\",\"private\":true}";
  }
  return u"<plq-response><payload>" + json + u"]</payload></plq-response>";
}

// The engine's destroys answered from its own thread, in the order they came.
class DestroyAnswerer {
 public:
  explicit DestroyAnswerer(testing::RecordingHost& host)
      : host_(host), thread_([this] { run(); }) {}
  ~DestroyAnswerer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void take(const testing::RecordedMessage& m) {
    if (m.targetId != u"DRFW" || m.name != u"sync.in.request.job.destroy") return;
    XMLParser parser;
    std::u16string id, cloud;
    if (parser.initWithXMLString(m.data)) {
      parser.stringValueForXQuery(u"//requestid", id);
      parser.stringValueForXQuery(u"//cloudid", cloud);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(u"<message><requestid>" + id + u"</requestid><cloudid>" + cloud +
                       u"</cloudid><status>does_not_exist</status></message>");
    }
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::u16string answer = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      testing::Delivery d;
      d.name = u"sync.out.response.job.destroy";
      d.data = answer;
      d.kind = u"CmdCtr";
      d.sourceId = u"DRFW";
      host_.deliver(d);
      lock.lock();
    }
  }

  testing::RecordingHost& host_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::u16string> queue_;
  bool done_ = false;
  std::thread thread_;
};

void BM_FirstSignIn(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::u16string payload = cloudPayload(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto home = std::make_unique<testing::TempHome>();
    startFreshController();
    auto host = std::make_unique<testing::RecordingHost>();
    // The localization extension does not answer: the texts stay empty, which the tasks allow.
    const HostInterface table = host->table();
    const std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
    if (initialize(line.c_str(), &table) != 1) state.SkipWithError("not initialized");
    host->reply(u"K7Container_BL", u"GetUserProfileXml",
                u"<profileData><Email>ada@example.com</Email><UserID>ada</UserID>"
                u"<AccountType>type1</AccountType></profileData>");
    filespanel::testing::PanelFeaturesProbe f = getController().features();
    f.session.engineLaunched();
    f.session.privateCloudFeatureReported(true);
    if (!f.clouds.parseCloudFeatureData(payload)) state.SkipWithError("no clouds");
    auto engine = std::make_unique<DestroyAnswerer>(*host);
    host->setOnSend([&engine](const testing::RecordedMessage& m) { engine->take(m); });
    state.ResumeTiming();

    host->deliver(u"SignInComplete", u"");
    host->deliver(u"sync.out.response.auth.grant",
                  u"<message><status>success</status><bucketid>bucket-ada</bucketid></message>");

    state.PauseTiming();
    if (!f.session.isSignedIn()) state.SkipWithError("not signed in");
    if (host->sentNamed(u"sync.in.request.job.destroy").size() < static_cast<size_t>(count)) {
      state.SkipWithError("the old jobs were not destroyed");
    }
    host->setOnSend(nullptr);
    engine.reset();
    startFreshController();
    host.reset();
    home.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSignIn)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(30)
    ->UseRealTime()
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                          return *std::max_element(v.begin(), v.end());
                        })
    ->ComputeStatistics(
        "max/median",
        [](const std::vector<double>& v) {
          std::vector<double> sorted = v;
          std::sort(sorted.begin(), sorted.end());
          const double median = sorted[sorted.size() / 2];
          return median > 0 ? sorted.back() / median : 0.0;
        },
        benchmark::StatisticUnit::kPercentage);

}  // namespace
}  // namespace filespanel
