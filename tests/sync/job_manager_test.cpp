// The job requests: header, every request type's fields and conditions, the folder checks and the
// authorization wait.
#include "sync/job_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/clock.h"
#include "foundation/text_utils.h"
#include "payload_outline.h"
#include "recording_host.h"
#include "sync/engine_requests.h"
#include "sync/sync_folder_path.h"
#include "sync/sync_job_records.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;
using testing::RecordedMessage;
using testing::RecordingHost;
using testing::TempHome;

// A folder manager that hands out a folder below the test's home, or fails.
class FakeFolders : public JobFolders {
 public:
  // A failing call returns before path and lastCloud are written, so both keep their old values,
  // while calls counts either outcome. With create off the call still succeeds and reports folder,
  // which lets a test offer a path that is not on disk.
  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) override {
    ++calls;
    if (fail) return false;
    path = folder;
    if (create) std::filesystem::create_directories(RecordingHost::utf8(folder));
    lastCloud = cloudId;
    return true;
  }
  std::u16string folder;
  bool fail = false;
  bool create = true;
  int calls = 0;
  std::u16string lastCloud;
};

class JobManagerTest : public ::testing::Test {
 protected:
  JobManagerTest()
      : table(host.table()),
        sender(&callbacks, u"FilesPanel_BL", u"1.0", u"instance-1"),
        jobs(&callbacks, sender, authorized,
             [this](const std::u16string& cloud) { folderFailures.push_back(cloud); }) {
    callbacks.store(table);
    jobs.setProfile({u"user@example.com", u"user-7", u"type1"});
    folders.folder = home.u16(u"Tessary Files");
  }
  // The one message sent; it must go to the sync engine under the name of its type.
  Outline sentRequest(const std::u16string& type) {
    RecordedMessage m = testing::onlySent(host);
    EXPECT_EQ(m.kind, u"CmdCtr");
    EXPECT_EQ(m.targetId, u"DRFW");
    EXPECT_EQ(m.name, type);
    auto parsed = parsePayload(m.data);
    EXPECT_TRUE(parsed.parsed);
    EXPECT_EQ(parsed.rootName, u"message");
    return parsed.rows;
  }
  static Outline header(const std::u16string& cloud, const std::u16string& type) {
    return {{u"userid", u"user-7"},
            {u"cloudid", cloud},
            {u"requestid", u"req-1"},
            {u"job", u"files"},
            {u"type", type}};
  }
  static Outline concat(Outline a, const Outline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  CloudRecord privateCloud(std::u16string jump, std::u16string clientId) {
    CloudRecord cloud;
    cloud.quota = u"100";
    cloud.jump = std::move(jump);
    cloud.sharelink = u"false";
    cloud.jumpTargetClientId = std::move(clientId);
    return cloud;
  }

  // Members are built in this order and destroyed in reverse, so what is passed on must stand
  // above its user: host before table, callbacks before sender, and callbacks, authorized and
  // folderFailures before jobs.
  TempHome home;
  RecordingHost host;
  HostInterface table;
  HostCallbacks callbacks;
  CommandCenterSender sender;
  // Atomic because one test sets it from a second thread while the job manager is waiting for it.
  std::atomic<bool> authorized{true};
  std::vector<std::u16string> folderFailures;
  JobManager jobs;
  FakeFolders folders;
};

constexpr const char16_t* kCreate = u"sync.in.request.job.create";

// Both URLs are passed in, yet the expected rows have neither syncurl nor viewurl, because the
// identifier is that of the public cloud. The share link is expected as true although the record
// handed over is a default one.
TEST_F(JobManagerTest, PublicCloudCreateHasNoUrlsAndOnlyTheShareLinkParameter) {
  // A folder with content keeps the engine's local state.
  std::filesystem::create_directories(RecordingHost::utf8(folders.folder));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file, so the folder has content on disk before createJob looks at it.
  std::ofstream(RecordingHost::utf8(folders.folder + u"/kept.txt")) << "x";
  ASSERT_TRUE(jobs.createJob(kPublicCloudIdentifier, u"req-1", u"https://sync", u"https://view",
                             u"default", CloudRecord{}, folders));
  EXPECT_EQ(sentRequest(kCreate), concat(header(kPublicCloudIdentifier, kCreate),
                                         {{u"remotepath", u"/files"},
                                          {u"localpath", folders.folder},
                                          {u"cloudparameters", u""},
                                          {u"cloudparameters/sharelink", u"true"},
                                          {u"showstatusicons", u"true"},
                                          {u"showmenus", u"true"}}));
  EXPECT_TRUE(host.hasLogContaining(u"xml to driftwell for creating job for cloudId : " +
                                    std::u16string(kPublicCloudIdentifier) + u"  is : <message>"));
  EXPECT_EQ(host.logs().back().level, 30);
}

TEST_F(JobManagerTest, PrivateCloudCreateCarriesUrlsParametersPolicyAndDropLocalState) {
  // The parameters list holds just the rows that must appear. In the second case jump and client
  // id are empty, so four parameters shrink to two, and the policy named default gives no
  // persistencepolicy row.
  struct Case {
    const char* name;
    std::u16string jump, clientId, policy;
    Outline parameters;
    bool policyShown;
  } cases[] = {
      {"all parameters, own policy",
       u"https://jump",
       u"client-9",
       u"keep",
       {{u"cloudparameters/quota", u"100"},
        {u"cloudparameters/jump", u"https://jump"},
        {u"cloudparameters/sharelink", u"false"},
        {u"cloudparameters/jumptargetclientid", u"client-9"}},
       true},
      {"empty jump and client id, default policy",
       u"",
       u"",
       u"default",
       {{u"cloudparameters/quota", u"100"}, {u"cloudparameters/sharelink", u"false"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.clear();
    // The folder exists and is empty, so the engine is told to drop its local state.
    ASSERT_TRUE(jobs.createJob(u"p1", u"req-1", u"https://sync", u"https://view", c.policy,
                               privateCloud(c.jump, c.clientId), folders));
    Outline expected = concat(header(u"p1", kCreate), {{u"remotepath", u"/files"},
                                                       {u"localpath", folders.folder},
                                                       {u"syncurl", u"https://sync"},
                                                       {u"viewurl", u"https://view"},
                                                       {u"cloudparameters", u""}});
    expected = concat(expected, c.parameters);
    // The policy row has its place between the cloud parameters and showstatusicons, so it must be
    // added before the closing rows.
    if (c.policyShown) expected.push_back({u"persistencepolicy", c.policy});
    expected = concat(
        expected,
        {{u"showstatusicons", u"true"}, {u"showmenus", u"true"}, {u"droplocalstate", u"true"}});
    EXPECT_EQ(sentRequest(kCreate), expected);
  }
}

// Goes through three states of the folder: absent, holding a subfolder, and empty. The request may
// carry droplocalstate just in the last one.
TEST_F(JobManagerTest, DropLocalStateOnlyForAnExistingEmptyFolder) {
  auto hasDrop = [this] {
    for (const auto& [name, text] : parsePayload(testing::onlySent(host).data).rows) {
      if (name == u"droplocalstate") return true;
    }
    return false;
  };
  folders.create = false;  // the folder manager reports a path that is not there
  ASSERT_TRUE(jobs.createJob(u"p1", u"req-1", u"", u"", u"default", CloudRecord{}, folders));
  EXPECT_FALSE(hasDrop());
  host.clear();
  // The fake still creates nothing, so the test makes the folder itself. A subfolder without files
  // is enough to count as content.
  std::filesystem::create_directories(RecordingHost::utf8(folders.folder) + "/sub");
  ASSERT_TRUE(jobs.createJob(u"p1", u"req-1", u"", u"", u"default", CloudRecord{}, folders));
  EXPECT_FALSE(hasDrop());
  host.clear();
  // Removes just the subfolder; the sync folder itself stays and is now empty, which turns the
  // expected answer to true.
  std::filesystem::remove(RecordingHost::utf8(folders.folder) + "/sub");
  ASSERT_TRUE(jobs.createJob(u"p1", u"req-1", u"", u"", u"default", CloudRecord{}, folders));
  EXPECT_TRUE(hasDrop());
}

// Both calls return false and send nothing when the folder cannot be provided. They differ in the
// report: createJob calls the failure callback with the cloud id, while restartJob leaves the list
// at the one entry it already had.
TEST_F(JobManagerTest, MissingFolderStopsCreateWithTheDialogAndRestartWithout) {
  folders.fail = true;
  EXPECT_FALSE(jobs.createJob(u"p1", u"req-1", u"", u"", u"default", CloudRecord{}, folders));
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(folderFailures, std::vector<std::u16string>{u"p1"});
  EXPECT_TRUE(host.hasLogContaining(u"Showing folder creation failed dialog from job manager"));
  EXPECT_FALSE(jobs.restartJob(u"p1", u"req-1", u"restorefiles", folders));
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(folderFailures.size(), 1u);
}

TEST_F(JobManagerTest, EveryOtherRequestHasItsFieldsAndLogLine) {
  using Send = std::function<bool()>;
  // Each row pairs a call with the fields expected after the common header. For geturl the path is
  // sent with view but left out with viewarchive. For getpath the URL is percent-encoded, so a
  // slash becomes %2F and the space %20, whereas the path of geturl keeps its plain space.
  struct Case {
    std::u16string type;
    Send send;
    Outline fields;
    std::u16string log;
  } cases[] = {
      {u"sync.in.request.job.destroy",
       [&] { return jobs.destroyJob(u"p1", u"req-1"); },
       {},
       u"xml to driftwell for destroying job for cloudId : p1  is : "},
      {u"sync.in.request.job.enable",
       [&] { return jobs.enableJob(u"p1", u"req-1"); },
       {},
       u"xml to driftwell for enabling job for cloudId : p1  is : "},
      {u"sync.in.request.job.disable",
       [&] { return jobs.disableJob(u"p1", u"req-1"); },
       {},
       u"xml to driftwell for disabling job for cloudId : p1  is : "},
      {u"sync.in.request.job.getquota",
       [&] { return jobs.getQuota(u"p1", u"req-1"); },
       {},
       u"xml to driftwell for getting quota for job for cloudId : p1  is : "},
      {u"sync.in.request.job.getstatus",
       [&] { return jobs.getStatus(u"p1", u"req-1"); },
       {},
       u"xml to driftwell for getting status for job for cloudId : p1  is : "},
      {u"sync.in.request.job.restart",
       [&] { return jobs.restartJob(u"p1", u"req-1", u"recommence", folders); },
       {{u"action", u"recommence"}},
       u"xml to driftwell for restarting job for cloudId : p1  is : "},
      {u"sync.in.request.job.geturl",
       [&] { return jobs.getUrl(u"p1", u"req-1", u"view", u"/a b"); },
       {{u"action", u"view"}, {u"path", u"/a b"}},
       u"xml to driftwell for getting url for job for cloudId : p1  is : "},
      {u"sync.in.request.job.geturl",
       [&] { return jobs.getUrl(u"p1", u"req-1", u"viewarchive", u"/ignored"); },
       {{u"action", u"viewarchive"}},
       u"xml to driftwell for getting url for job for cloudId : p1  is : "},
      {u"sync.in.request.job.getpath",
       [&] { return jobs.getPath(u"p1", u"req-1", u"https://x.test/a b?c=d"); },
       {{u"url", u"https%3A%2F%2Fx.test%2Fa%20b%3Fc%3Dd"}},
       u"xml to driftwell for getting path requested by homePanel for job for cloudId : p1  is : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RecordingHost::utf8(c.type));
    host.clear();
    ASSERT_TRUE(c.send());
    EXPECT_EQ(sentRequest(c.type), concat(header(u"p1", c.type), c.fields));
    EXPECT_TRUE(host.hasLogContaining(c.log));
    EXPECT_EQ(host.logs().back().level, 10);
  }
}

// Before the host's initialization connects the command sender, a request is not sent.
TEST_F(JobManagerTest, BeforeTheSenderIsConnectedNothingIsSent) {
  CommandCenterSender unconnected(&callbacks);
  JobManager early(&callbacks, unconnected, authorized, [](const std::u16string&) {});
  early.setProfile({u"user@example.com", u"user-7", u"type1"});
  EXPECT_FALSE(early.enableJob(u"p1", u"req-1"));
  EXPECT_TRUE(host.sent().empty());
}

// The authorization wait: ten one-second rounds at most, over as soon as the grant is seen.
class AuthorizationWait : public JobManagerTest {
 protected:
  // The hook is set on Clock itself and captures this fixture or locals of a test, so it has to be
  // removed before another test can run it.
  void TearDown() override { Clock::setSleepHookForTesting(nullptr); }
  std::vector<Milliseconds> sleeps;
};

// The wait is a delay, not a refusal: when the rounds run out the request is sent all the same and
// the call returns true. Ten rounds of 1000 ms are expected, ten seconds in total.
TEST_F(AuthorizationWait, SendsAfterTenRoundsWhenTheGrantNeverComes) {
  authorized = false;
  Clock::setSleepHookForTesting([this](Milliseconds d) { sleeps.push_back(d); });
  EXPECT_TRUE(jobs.enableJob(u"p1", u"req-1"));
  EXPECT_EQ(sleeps, std::vector<Milliseconds>(10, Milliseconds(1000)));
  EXPECT_EQ(host.sent().size(), 1u);
}

// The grant comes during the third sleep and is noticed before a fourth begins, which gives three
// recorded sleeps. The second request finds the grant already there and must not sleep at all.
TEST_F(AuthorizationWait, EndsAtTheRoundTheGrantArrives) {
  authorized = false;
  Clock::setSleepHookForTesting([this](Milliseconds d) {
    sleeps.push_back(d);
    if (sleeps.size() == 3) authorized = true;
  });
  EXPECT_TRUE(jobs.getStatus(u"p1", u"req-1"));
  EXPECT_EQ(sleeps.size(), 3u);
  sleeps.clear();
  EXPECT_TRUE(jobs.getStatus(u"p1", u"req-1"));
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(AuthorizationWait, ConcurrencyGrantFromAnotherThreadEndsTheWaitAfterThatRound) {
  authorized = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  // The first round lasts until the other thread has granted (bounded, so that a grant that is
  // never made fails the test instead of hanging it).
  Clock::setSleepHookForTesting([&](Milliseconds d) {
    std::unique_lock<std::mutex> lock(mutex);
    sleeps.push_back(d);
    waiting = true;
    changed.notify_all();
    // The mutex is released while this blocks, which lets the granting thread take it and set the
    // grant.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return authorized.load(); });
  });
  std::thread granter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before blocking, so it makes no difference which thread gets here
    // first: a wait announced earlier is seen at once.
    if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting; })) {
      // Set while holding the mutex, so the change cannot fall between the other thread's test of
      // its predicate and its going to sleep, where the notification would be lost.
      authorized = true;
    }
    changed.notify_all();
  });
  EXPECT_TRUE(jobs.enableJob(u"p1", u"req-1"));
  // A std::thread that is still joinable when destroyed ends the program, and this one uses the
  // locals above, so it must be finished before the test returns.
  granter.join();
  EXPECT_EQ(sleeps, std::vector<Milliseconds>{Milliseconds(1000)});
  EXPECT_EQ(host.sent().size(), 1u);
}

// The six observe rows look alike because what they observe sits in an attribute, which the rows
// do not show. The document is therefore parsed a second time and the type attribute of each
// observe node is read in order.
TEST(EngineRequests, DocumentsWithoutJobHeader) {
  auto observer = parsePayload(observerCreateRequest(u"user-7", u"instance-1"));
  EXPECT_EQ(observer.rows, (Outline{{u"filteruserid", u"user-7"},
                                    {u"type", u"sync.in.request.observer.create"},
                                    {u"requestid", u"instance-1"},
                                    {u"filterjob", u"files"},
                                    {u"observe", u""},
                                    {u"observe", u""},
                                    {u"observe", u""},
                                    {u"observe", u""},
                                    {u"observe", u""},
                                    {u"observe", u""}}));
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(observerCreateRequest(u"user-7", u"instance-1")));
  long count = 0;
  XMLNodeList list = parser.getNodeListForXQuery(u"//observe", count);
  std::vector<std::u16string> observed;
  for (long i = 0; i < count; ++i) {
    observed.push_back(
        parser.getAttrsMapOfNode(parser.getNodeAtIndexFromNodeList(list, i))[u"type"]);
  }
  EXPECT_EQ(observed,
            (std::vector<std::u16string>{
                u"sync.out.notify.job.status", u"sync.out.notify.job.progress",
                u"sync.out.notify.job.quota", u"sync.out.notify.job.fileevent",
                u"sync.out.notify.job.fileprogress", u"sync.out.notify.job.menuselected"}));
  EXPECT_EQ(parsePayload(preferencesUpdateRequest(u"i", u"max", u"512")).rows,
            (Outline{{u"type", u"sync.in.request.preferences.update"},
                     {u"requestid", u"i"},
                     {u"downloaddatarate", u"max"},
                     {u"uploaddatarate", u"512"}}));
  EXPECT_EQ(parsePayload(preferencesGetRequest(u"i")).rows,
            (Outline{{u"type", u"sync.in.request.preferences.get"}, {u"requestid", u"i"}}));
  EXPECT_EQ(parsePayload(observerDestroyRequest(u"g", u"obs-1")).rows,
            (Outline{{u"requestid", u"g"},
                     {u"observerid", u"obs-1"},
                     {u"type", u"sync.in.request.observer.destroy"}}));
  EXPECT_EQ(parsePayload(updatePreferencesCommand(u"p1", u"on")).rows,
            (Outline{{u"cloud-id", u"p1"}, {u"sync", u"on"}}));
}

// Follows the records through their life. The methods that start with take return what is stored
// and empty it, so a second call finds nothing; those that end in IfPresent are expected not to
// add an unknown cloud.
TEST(SyncJobRecordsTest, FailedEnablesPendingAndJobs) {
  SyncJobRecords records;
  records.addFailedEnable(kFailedUnauthorized, u"a");
  records.addFailedEnable(kFailedUnauthorized, u"b");
  records.addFailedEnable(kFailedGeneric, u"a");
  // No reason is given, so the cloud disappears from both lists it was put in: the generic one
  // becomes empty and the unauthorized one keeps just b.
  records.removeFailedEnable(u"a");
  EXPECT_FALSE(records.isFailedEnable(kFailedGeneric, u"a"));
  EXPECT_TRUE(records.takeFailedEnables(kFailedGeneric).empty());
  EXPECT_EQ(records.takeFailedEnables(kFailedUnauthorized), std::set<std::u16string>{u"b"});
  EXPECT_TRUE(records.takeFailedEnables(kFailedUnauthorized).empty());

  records.refreshPendingIfPresent(u"a");
  EXPECT_FALSE(records.isPending(u"a"));
  records.markPending(u"a");
  EXPECT_TRUE(records.isPending(u"a"));

  EXPECT_FALSE(records.updateJobStateIfPresent(u"a", kJobOn));
  EXPECT_FALSE(records.jobState(u"a"));
  records.setJobState(u"a", kJobPaused);
  EXPECT_TRUE(records.updateJobStateIfPresent(u"a", kJobOn));
  EXPECT_EQ(records.takeJobs(), (std::map<std::u16string, std::u16string>{{u"a", u"on"}}));
  EXPECT_TRUE(records.jobs().empty());

  records.setOpenFolderAfterEnable(u"a", true);
  EXPECT_TRUE(records.takeOpenFolderAfterEnable(u"a"));
  EXPECT_FALSE(records.takeOpenFolderAfterEnable(u"a"));
}

TEST(SyncFolderPath, NameAndLocation) {
  // Repeated and trailing slashes do not count: /home/u//Tessary Files// splits like its tidy
  // form. A folder directly below the root has the location /, while a name without a slash has an
  // empty location.
  struct Case {
    std::u16string path, name, location;
  } cases[] = {
      {u"/home/u/Tessary Files", u"Tessary Files", u"/home/u"},
      {u"/home/u//Tessary Files//", u"Tessary Files", u"/home/u"},
      {u"/Files", u"Files", u"/"},
      {u"Files", u"Files", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RecordingHost::utf8(c.path));
    SyncFolderPathParts parts = splitSyncFolderPath(c.path);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.location, c.location);
  }
}

}  // namespace
}  // namespace filespanel
