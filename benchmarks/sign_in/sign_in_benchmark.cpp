// The whole first sign-in of a user with many private clouds, through the exported functions: the
// container's "UserContextData" (the cloud list), "SignInComplete" and "driftwellLaunched", then
// the engine's authorization grant, which runs the sign-in tasks, and the panel UI's choice of the
// public cloud with sync on (the UI started before), which ends with its job enabled. The
// engine answers every request at once, from inside the send that asked (as a host may), so the
// figure is the plug-in's own work. Each iteration starts a fresh plug-in under a fresh home, so
// every sign-in is a first one; the set-up and the shutdown are not timed.
//
// Its own program: each iteration replaces the process-wide controller, which the other
// benchmarks keep alive.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_record.h"
#include "cloud_feature_data.h"
#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "foundation/text_utils.h"
#include "prefs_peer.h"
#include "ratio_reporter.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel::bench {
namespace {

constexpr const char16_t* kProfile =
    u"<profileData><Email>user@example.com</Email><UserID>user-1</UserID>"
    u"<AccountType>type1</AccountType></profileData>";

// The text between `open` and `close` in a request the plug-in built: a host that answers at once
// needs no parser for it. Found in place, since this host's own work is not the figure's.
std::u16string_view fieldOf(std::u16string_view data, std::u16string_view open,
                            std::u16string_view close) {
  const size_t start = data.find(open);
  if (start == std::u16string_view::npos) return u"";
  const size_t end = data.find(close, start);
  if (end == std::u16string_view::npos) return u"";
  return data.substr(start + open.size(), end - start - open.size());
}

// The host of one sign-in: the container answers the profile and its questions, the preferences
// extension keeps its values, and the engine answers each request with success at once.
class InstantHost {
 public:
  InstantHost() {
    callbacks_.sendMessage = &InstantHost::send;
    callbacks_.log = &InstantHost::ignoreLog;
    current_ = this;
  }
  ~InstantHost() { current_ = nullptr; }
  HostInterface* callbacks() { return &callbacks_; }
  int enables() const { return enables_; }

 private:
  static const char16_t* send(const HostMessage* message, ReleaseStringFn* release) {
    *release = &InstantHost::releaseText;
    const std::u16string reply = current_->answer(*message);
    char16_t* text = new char16_t[reply.size() + 1];
    std::char_traits<char16_t>::copy(text, reply.c_str(), reply.size() + 1);
    return text;
  }
  static uint8_t releaseText(const char16_t* text) {
    delete[] text;
    return 1;
  }
  // The lines are not kept: formatting them is the host's work, not the plug-in's.
  static void ignoreLog(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                        const char16_t*, ...) {}
  static std::u16string of(const char16_t* text) { return text ? text : u""; }

  std::u16string answer(const HostMessage& m) {
    if (m.targetId != nullptr && std::u16string_view(m.targetId) == u"DRFW") {
      return answerEngine(m.name ? m.name : u"", m.data ? m.data : u"");
    }
    const std::u16string name = of(m.name);
    if (name == u"GetUserProfileXml") return kProfile;
    if (name == u"IsOnline" || name == u"IsWindowVisible" || name == u"LaunchUIIfNotRunning") {
      return u"true";
    }
    standin::OutgoingMessage out;
    out.kind = of(m.kind), out.targetId = of(m.targetId), out.name = name, out.data = of(m.data);
    if (std::optional<std::u16string> reply = prefs_.answer(out)) return *reply;
    return u"";
  }

  // The response to a request, delivered before the send returns.
  std::u16string answerEngine(std::u16string_view name, std::u16string_view data) {
    constexpr std::u16string_view request = u"sync.in.request.";
    if (name.substr(0, request.size()) != request) return u"";
    std::u16string type = u"sync.out.response.";
    type += name.substr(request.size());
    std::u16string response;
    response.reserve(256);
    response += u"<message><type>";
    response += type;
    response += u"</type><requestid>";
    response += fieldOf(data, u"<requestid>", u"</requestid>");
    response += u"</requestid><cloudid>";
    response += fieldOf(data, u"<cloudid>", u"</cloudid>");
    response += u"</cloudid><status>success</status>";
    if (type == u"sync.out.response.job.getquota") {
      response += u"<total>1000</total><used>250</used>";
    }
    response += u"</message>";
    if (type == u"sync.out.response.job.enable") ++enables_;
    deliver(type, response);
    return u"";
  }

 public:
  static void deliver(const std::u16string& name, const std::u16string& data,
                      const char16_t* kind = u"CmdCtr", const char16_t* source = u"DRFW") {
    HostMessage record = testing::hostRecord(name.c_str(), data.c_str());
    record.kind = kind;
    record.sourceId = source;
    ReleaseStringFn release = nullptr;
    const char16_t* reply = processMessage(&record, &release);
    if (release) release(reply);
  }

 private:
  static inline InstantHost* current_ = nullptr;
  HostInterface callbacks_{};
  standin::PrefsPeer prefs_{{}, u""};
  int enables_ = 0;
};

void deliverFromContainer(const char16_t* name, const std::u16string& data) {
  InstantHost::deliver(name, data, u"Applet", u"K7Container_BL");
}

void deliverFromUi(const char16_t* name, const std::u16string& data) {
  InstantHost::deliver(name, data, u"Applet", u"FilesPanel_UI");
}

// What the person answers the choose-cloud dialog with: the public cloud, synced.
std::u16string publicCloudChosen(const std::vector<livehost::PrivateCloud>& clouds) {
  std::u16string chosen = u"<clouds><cloud id=\"" + std::u16string(kPublicCloudIdentifier) +
                          u"\" name=\"Tessary\" syncPreference=\"on\" activeCloud=\"true\"/>";
  for (const livehost::PrivateCloud& cloud : clouds) {
    chosen += u"<cloud id=\"" + cloud.id + u"\" name=\"" + cloud.name +
              u"\" syncPreference=\"off\" activeCloud=\"false\"/>";
  }
  return chosen + u"</clouds>";
}

[[gnu::noinline]] void signIn(const std::u16string& userContext, const std::u16string& chosen) {
  deliverFromContainer(u"UserContextData", userContext);
  deliverFromContainer(u"SignInComplete", u"");
  deliverFromContainer(u"driftwellLaunched", u"");
  InstantHost::deliver(u"sync.out.response.auth.grant",
                       u"<message><status>success</status><bucketid>bucket-1</bucketid></message>");
  deliverFromUi(u"UpdateCloudsInfo", chosen);
}

void BM_WholeFirstSignIn(benchmark::State& state) {
  std::vector<std::u16string> names;
  for (int64_t i = 0; i < state.range(0); ++i) names.push_back(u"Cloud " + IntToString(i));
  const std::vector<livehost::PrivateCloud> clouds = livehost::privateCloudsNamed(names);
  const std::u16string userContext = livehost::userFeatureFlags(clouds);
  const std::u16string chosen = publicCloudChosen(clouds);
  const std::u16string line = testing::commandLine();
  int enables = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto home = std::make_unique<testing::TempHome>();
    auto host = std::make_unique<InstantHost>();
    startFreshController();  // finalize keeps the process-wide controller and what it knows
    initialize(line.c_str(), host->callbacks());
    deliverFromUi(u"Init", u"<data><uiInstanceID>ui-1</uiInstanceID></data>");
    state.ResumeTiming();
    signIn(userContext, chosen);
    state.PauseTiming();
    enables = host->enables();
    finalize(u"");
    host.reset();
    home.reset();
    state.ResumeTiming();
  }
  state.counters["jobs_enabled"] = enables;
  if (enables == 0) state.SkipWithError("no job was enabled");
}
BENCHMARK(BM_WholeFirstSignIn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
const bool kCloudsRatio = reportRatio("BM_WholeFirstSignIn/10000", "BM_WholeFirstSignIn/1000");

}  // namespace
}  // namespace filespanel::bench
