// Messages of the sync engine that nobody asked for: a cloud the panel does not know, a job it
// has no record of, a second authorization grant beside the one that waits. Each is answered at
// once and keeps nothing. The clock runs at its real pace and the engine has not authorized the
// panel, so a job request sent on the way would hold the delivering thread for ten seconds.
#include <chrono>
#include <thread>

#include "controller_fixture.h"

namespace filespanel {
namespace {

using std::chrono::steady_clock;

// Far below the waits a stray request would start (10 s for authorization, 2 s before a create
// retry, 20 s for the end of sign-in), far above what handling a message takes.
constexpr auto kPromptly = std::chrono::milliseconds(1500);

std::u16string msg(const std::u16string& body) { return u"<message>" + body + u"</message>"; }

class UnsolicitedAnswers : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    session().privateCloudFeatureReported(true);
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Work\"}]</payload></plq-response>"));
    cloudModel().updateClouds(true, true);
    signInAndLaunch();
    host.clear();
  }
  // Delivers as the engine does and answers the reply and how long the delivery held the thread.
  std::pair<std::u16string, steady_clock::duration> deliverTimed(const std::u16string& name,
                                                                 const std::u16string& data) {
    const auto start = steady_clock::now();
    std::u16string reply = deliverCommand(u"DRFW", name, data);
    return {reply, steady_clock::now() - start};
  }
  size_t logsContaining(const std::u16string& text) const {
    size_t n = 0;
    for (const auto& line : host.logs()) n += line.line.find(text) != std::u16string::npos;
    return n;
  }
  size_t engineRequests() const {
    size_t n = 0;
    for (const auto& m : host.sent()) n += m.targetId == u"DRFW" ? 1 : 0;
    return n;
  }
};

struct Stray {
  const char* name;
  const char16_t* message;
  std::u16string body;   // before the cloud id
  const char16_t* kind;  // as the notice names it
};

TEST_F(UnsolicitedAnswers, AStrangersCloudKeepsNothingAndHoldsNoThread) {
  const std::u16string activeBefore = cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored);
  const Stray strays[] = {
      {"status", u"sync.out.notify.job.status",
       u"<majorstate>error</majorstate><minorstate>connectivity</minorstate>", u"a sync status"},
      {"status response", u"sync.out.response.job.getstatus",
       u"<majorstate>idle</majorstate><minorstate>complete</minorstate>", u"a status response"},
      {"quota", u"sync.out.notify.job.quota", u"<total>5</total><used>1</used>", u"a quota"},
      {"progress", u"sync.out.notify.job.progress", u"<items>3</items><total>9</total>",
       u"a sync progress"},
      {"failed enable", u"sync.out.response.job.enable",
       u"<type>sync.out.response.job.enable</type><status>unauthorized</status>",
       u"an enable or disable response"},
      {"failed disable", u"sync.out.response.job.disable",
       u"<type>sync.out.response.job.disable</type><status>failure</status>",
       u"an enable or disable response"},
      {"created", u"sync.out.response.job.create",
       u"<requestid>r</requestid><status>success</status>", u"a job creation response"},
      {"path conflict", u"sync.out.response.job.create",
       u"<requestid>r</requestid><status>remote_path_conflict</status>",
       u"a job creation response"},
      {"failed create", u"sync.out.response.job.create",
       u"<requestid>r</requestid><status>too_many_jobs</status>", u"a job creation response"},
      {"failed restart", u"sync.out.response.job.restart", u"<status>failure</status>",
       u"a job restart response"},
      {"menu selection", u"sync.out.notify.job.menuselected",
       u"<path>/a</path><action>share</action>", u"a menu selection"},
      {"file events", u"sync.out.notify.job.fileevent",
       u"<events><event stage=\"after\" operation=\"delete\" path=\"/a\" side=\"local\"/></events>",
       u"file events"},
  };
  int n = 0;
  for (const Stray& s : strays) {
    SCOPED_TRACE(s.name);
    // Twice, each time with a cloud never seen: the notice is given once per kind.
    for (int round = 0; round < 2; ++round) {
      const std::u16string stranger = u"stranger-" + IntToString(++n);
      const auto [reply, held] =
          deliverTimed(s.message, msg(s.body + u"<cloudid>" + stranger + u"</cloudid>"));
      EXPECT_EQ(reply, u"Failure");
      EXPECT_LT(held, kPromptly);
      EXPECT_FALSE(syncStates().contains(stranger));
      EXPECT_FALSE(preferences().hasCloudPreference(stranger));
      EXPECT_EQ(cloudModel().cloudJobState(stranger), 0);
      EXPECT_FALSE(jobs().jobState(stranger));
      EXPECT_FALSE(jobs().isPending(stranger));
      for (const char16_t* failed : {kFailedConnectivity, kFailedUnauthorized, kFailedGeneric}) {
        EXPECT_FALSE(jobs().isFailedEnable(failed, stranger));
      }
      EXPECT_TRUE(features().fileOperations.recentFiles(stranger).deleted.empty());
    }
  }
  for (const Stray& s : strays) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(logsContaining(u"Ignoring " + std::u16string(s.kind) + u" from Driftwell"), 1u);
  }
  EXPECT_EQ(engineRequests(), 0u);
  EXPECT_TRUE(host.sentNamed(u"UpdateActiveCloudCompleted").empty());
  EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), activeBefore);
  for (const std::u16string& id : syncStates().cloudIds()) {
    EXPECT_TRUE(id == u"p1" || id == kPublicCloudIdentifier);
  }
}

TEST_F(UnsolicitedAnswers, TheUsersCloudsAndThePanelsJobsAreTaken) {
  lifecycle().setAuthorized(true);  // what is sent on the way goes out at once
  const std::u16string p1 = u"<cloudid>p1</cloudid>";
  // A cloud of the user's list needs no job for what the engine reports about it.
  for (const auto& [message, body] :
       std::initializer_list<std::pair<const char16_t*, std::u16string>>{
           {u"sync.out.notify.job.quota", u"<total>5</total>"},
           {u"sync.out.notify.job.progress", u"<items>3</items>"},
           {u"sync.out.notify.job.status",
            u"<majorstate>idle</majorstate><minorstate>complete</minorstate>"},
           {u"sync.out.notify.job.menuselected", u"<action>share</action>"},
           {u"sync.out.response.job.restart", u"<status>failure</status>"}}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(message));
    EXPECT_EQ(deliverTimed(message, msg(p1 + body)).first, u"Success");
  }
  EXPECT_EQ(syncStates().get(u"p1").totalSpace, 5);
  EXPECT_EQ(cloudModel().cloudJobState(u"p1"), 1);  // the failed restart
  // An answer about a job needs the job, or the request, of the panel.
  const std::u16string created =
      msg(u"<requestid>r</requestid>" + p1 + u"<status>success</status>");
  const std::u16string enabled =
      msg(u"<type>sync.out.response.job.enable</type>" + p1 + u"<status>success</status>");
  EXPECT_EQ(deliverTimed(u"sync.out.response.job.create", created).first, u"Failure");
  EXPECT_EQ(deliverTimed(u"sync.out.response.job.enable", enabled).first, u"Failure");
  jobs().markPending(u"p1");
  EXPECT_EQ(deliverTimed(u"sync.out.response.job.enable", enabled).first, u"Success");
  jobs().setJobState(u"p1", kJobPaused);
  EXPECT_EQ(deliverTimed(u"sync.out.response.job.create", created).first, u"Success");
  EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), u"p1");
  // A job makes a cloud outside the list known too.
  haveJobs({u"elsewhere"});
  EXPECT_EQ(deliverTimed(u"sync.out.notify.job.quota",
                         msg(u"<cloudid>elsewhere</cloudid><total>7</total>"))
                .first,
            u"Success");
  EXPECT_EQ(syncStates().get(u"elsewhere").totalSpace, 7);
}

TEST_F(UnsolicitedAnswers, EarlyGrantsHoldNoThreadAndTheEndOfSignInRunsTheTasksOnce) {
  const std::u16string grant = msg(u"<status>success</status>");
  // The first grant, another of the same sign-in, then the first of the next sign-in after a
  // sign-out: none holds its thread.
  EXPECT_LT(deliverTimed(u"sync.out.response.auth.grant", grant).second, kPromptly);
  EXPECT_LT(deliverTimed(u"sync.out.response.auth.grant", grant).second, kPromptly);
  host.deliver(u"SignedOut", u"");
  EXPECT_LT(deliverTimed(u"sync.out.response.auth.update", grant).second, kPromptly);
  EXPECT_EQ(logsContaining(u"Inside performTaskAfterSignInComplete"), 0u);
  // The next sign-in's end runs the tasks, once.
  const auto signedIn = steady_clock::now();
  host.deliver(u"SignInComplete", u"");
  EXPECT_LT(steady_clock::now() - signedIn, kPromptly);
  EXPECT_TRUE(host.hasLogContaining(u"SignInComplete executed sucessfully. Start performing task"));
  EXPECT_EQ(logsContaining(u"Inside performTaskAfterSignInComplete"), 1u);
}

}  // namespace
}  // namespace filespanel
