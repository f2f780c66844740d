// The sync engine's answers and notifications through processMessage: what each handler reads,
// changes and sends, and how it answers messages that are not XML, lack elements, carry strange
// numbers or arrive for a job the panel no longer has.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "job_operations_fixture.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// The body is inserted as it is, without escaping, so that elements can be nested in it. Text
// holding markup characters would have to be escaped by the test itself.
std::u16string msg(const std::u16string& body) { return u"<message>" + body + u"</message>"; }
std::u16string cloud(const std::u16string& id) { return u"<cloudid>" + id + u"</cloudid>"; }
std::u16string st(const std::u16string& s) { return u"<status>" + s + u"</status>"; }

class ResponsesTest : public JobOperationsTest {
 protected:
  // Delivers a message as the engine would, with DRFW as its source, and returns the text the
  // handler answered with. Tests that call host.deliver directly skip this and send the messages
  // that do not come from the engine.
  std::u16string deliver(const std::u16string& name, const std::u16string& data) {
    return host.deliver(Delivery(name, data)).text;
  }
  // The function has the same name as the struct it returns, so inside this class the type has to
  // be written with its namespace.
  static testing::Delivery Delivery(const std::u16string& name, const std::u16string& data) {
    testing::Delivery d;
    d.name = name;
    d.data = data;
    d.kind = u"CmdCtr";
    d.sourceId = u"DRFW";
    return d;
  }
};

// The body is deliberately not XML. Handlers answer that in different ways, so the loop checks
// only that each name reaches a handler, and the answers themselves are checked in the tests
// below.
TEST_F(ResponsesTest, EveryAnswerNamedOnceAndFileProgressUnanswered) {
  for (const char16_t* name : {u"sync.out.response.job.getquota",
                               u"sync.out.response.job.getstatus",
                               u"sync.out.notify.job.progress",
                               u"sync.out.response.preferences.get",
                               u"sync.out.response.preferences.update",
                               u"sync.out.response.job.enable",
                               u"sync.out.response.job.disable",
                               u"sync.out.response.job.create",
                               u"sync.out.response.job.destroy",
                               u"sync.out.response.job.restart",
                               u"sync.out.response.observer.create",
                               u"sync.out.response.job.geturl",
                               u"sync.out.notify.job.quota",
                               u"sync.out.notify.job.status",
                               u"sync.out.response.job.getpath",
                               u"sync.out.notify.job.menuselected",
                               u"sync.out.response.auth.grant",
                               u"sync.out.response.auth.update",
                               u"sync.out.response.auth.invalidate",
                               u"sync.out.broadcast.auth.failed",
                               u"sync.out.response.app.ping"}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(name));
    host.clear();
    deliver(name, u"not xml");
    EXPECT_FALSE(host.hasLogContaining(u"is not defined"));
  }
  // Even a well-formed file progress message gets an empty text, as it has no handler. It is the
  // counterpart to the names in the loop.
  EXPECT_EQ(deliver(u"sync.out.notify.job.fileprogress", msg(cloud(u"a"))), u"");
}

TEST_F(ResponsesTest, QuotaStoresNonNegativeSpaceAsksForStatusAndUpdatesTheView) {
  EXPECT_EQ(deliver(u"sync.out.notify.job.quota", msg(cloud(u"p1") + u"<total>5</total>")),
            u"Failure");  // nobody signed in
  EXPECT_EQ(engineRequests(), 0u);
  operational();
  haveJobs({u"p1"});
  // A quota without a cloud id is refused, and so is the truncated message after it. Neither may
  // reach the engine as a status request, which the count below confirms.
  EXPECT_EQ(deliver(u"sync.out.notify.job.quota", msg(u"<total>5</total>")), u"Failure");
  EXPECT_EQ(deliver(u"sync.out.response.job.getquota", u"<message>"), u"Failure");
  EXPECT_EQ(engineRequests(), 0u);
  // The rows show how the numbers are read: a negative value becomes 0, one too large for 64 bits
  // stops at INT64_MAX, 0x10 is read as hexadecimal 16, and text that is no number gives 0. Bad
  // numbers do not make the message fail.
  struct Case {
    std::u16string total, used;
    int64_t totalSpace, usedSpace;
  } cases[] = {{u"-5", u"3", 0, 3},
               {u"99999999999999999999999", u"-1", INT64_MAX, 0},
               {u"0x10", u"junk", 16, 0},
               {u"1000", u"250", 1000, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.total));
    host.clear();
    EXPECT_EQ(deliver(u"sync.out.notify.job.quota", msg(cloud(u"p1") + u"<total>" + c.total +
                                                        u"</total><used>" + c.used + u"</used>")),
              u"Success");
    CloudSyncState s = syncStates().get(u"p1");
    EXPECT_EQ(s.totalSpace, c.totalSpace);
    EXPECT_EQ(s.usedSpace, c.usedSpace);
    // Each accepted quota leads to exactly one status request. The host is cleared at the start of
    // each pass, so the count covers this case alone.
    EXPECT_EQ(toEngine(u"sync.in.request.job.getstatus").size(), 1u);
  }
}

// The same message is delivered twice under different view states. The counters are stored both
// times, but only the syncing state brings up the status bar and the sync icon.
TEST_F(ResponsesTest, ProgressCountsAlwaysAndShowsTheBarOnlyWhileSyncing) {
  operational();
  haveJobs({u"p1"});
  const std::u16string progress =
      msg(cloud(u"p1") + u"<items>7</items><total>-3</total><timeleft>120</timeleft>");
  syncStates().update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCED; });
  EXPECT_EQ(deliver(u"sync.out.notify.job.progress", progress), u"Success");
  CloudSyncState s = syncStates().get(u"p1");
  EXPECT_EQ(s.filesSynced, 7);
  EXPECT_EQ(s.totalFiles, 0);  // no leading digits
  EXPECT_EQ(s.timeLeft, 120);
  EXPECT_TRUE(host.sentNamed(u"ShowStatusBar").empty());

  syncStates().update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCING; });
  deliver(u"sync.out.notify.job.progress", progress);
  auto bars = host.sentNamed(u"ShowStatusBar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(valueOf(bars[0].data, u"//onActionMessage"), u"StatusBarPauseSync");
  EXPECT_EQ(valueOf(bars[0].data, u"//imageType"), u"spinner");
  EXPECT_TRUE(view().flags().isStatusBarShown);
  EXPECT_EQ(valueOf(host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"), u"sync");
  EXPECT_EQ(deliver(u"sync.out.notify.job.progress", u"<message"), u"Failure");
}

// Follows the one-time offline flag through two answers. An offline answer goes to the view
// without doNotNotify and leaves the flag set, while the idle answer after it carries doNotNotify
// and clears the flag.
TEST_F(ResponsesTest, StatusResponseHoldsNotificationsUnlessTheUIQuitWhileOffline) {
  operational();
  haveJobs({u"p1"});
  recordViewUpdates();
  preferences().setSyncPreference(u"p1", u"on");
  const std::u16string offline =
      msg(cloud(u"p1") + u"<majorstate>stopped</majorstate><minorstate>connectivity</minorstate>");
  engine().notifyOfflineOnNextResponse();
  EXPECT_EQ(deliver(u"sync.out.response.job.getstatus", offline), u"Success");
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(valueOf(views()[0].message, u"//doNotNotify"), u"");
  EXPECT_TRUE(engine().notifiesOfflineOnNextResponse());

  deliver(u"sync.out.response.job.getstatus",
          msg(cloud(u"p1") + u"<majorstate>idle</majorstate><minorstate>complete</minorstate>"));
  ASSERT_EQ(views().size(), 2u);
  EXPECT_EQ(valueOf(views()[1].message, u"/message/doNotNotify"), u"true");
  EXPECT_FALSE(engine().notifiesOfflineOnNextResponse());
  EXPECT_EQ(deliver(u"sync.out.response.job.getstatus", u"<<"), u"Failure");
}

TEST_F(ResponsesTest, EnableAndDisableAnswersKeepTheFailedEnablesAndTellOthers) {
  operational();
  recordViewUpdates();
  preferences().setSyncPreference(u"p1", u"on");
  jobs().setJobState(u"p1", kJobOn);
  jobs().markPending(u"p1");
  // Asks for the folder to be opened once the enable succeeds. The request has to outlast the
  // failed answer that comes first, and it is used up by the later success.
  jobs().setOpenFolderAfterEnable(u"p1", true);
  const std::u16string enableType = u"<type>sync.out.response.job.enable</type>";
  // A failed enable: by kind, shown through the status rules.
  EXPECT_EQ(deliver(u"sync.out.response.job.enable",
                    msg(enableType + cloud(u"p1") + st(u"connectivity"))),
            u"Success");
  // An answer ends the pending state whether or not it succeeded. The failure is then remembered
  // by its kind, here connectivity, which also puts the cloud into the offline state.
  EXPECT_FALSE(jobs().isPending(u"p1"));
  EXPECT_TRUE(jobs().isFailedEnable(kFailedConnectivity, u"p1"));
  EXPECT_EQ(syncStates().get(u"p1").driftwellState, DriftwellStateOffline);
  EXPECT_EQ(ports->callsOf(u"reportSyncSwitchResult"),
            std::vector<std::u16string>{u"p1:enable,failed"});
  EXPECT_TRUE(ports->callsOf(u"openSyncFolder").empty());
  // A successful one: no longer failed, others told, the folder opens once.
  host.clear();
  deliver(u"sync.out.response.job.enable", msg(enableType + cloud(u"p1") + st(u"success")));
  EXPECT_FALSE(jobs().isFailedEnable(kFailedConnectivity, u"p1"));
  auto update = host.sentNamed(u"hubc.files.updatePreferences");
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].kind, u"CmdCtr");
  // The message names no target, so it is meant for whoever listens and not for one applet.
  EXPECT_EQ(update[0].targetId, u"");
  EXPECT_EQ(valueOf(update[0].data, u"/message/cloud-id"), u"p1");
  EXPECT_EQ(valueOf(update[0].data, u"/message/sync"), u"on");
  EXPECT_EQ(ports->callsOf(u"openSyncFolder"), std::vector<std::u16string>{u"p1"});
  // The quota is refreshed with the engine's preferences.
  EXPECT_EQ(toEngine(u"sync.in.request.preferences.get").size(), 1u);
  // A successful enable asks the engine for its preferences and for the quota, one request each.
  EXPECT_EQ(toEngine(u"sync.in.request.job.getquota").size(), 1u);
  // A successful disable: "off"; the view follows once the preference is not "on".
  host.clear();
  preferences().setSyncPreference(u"p1", u"paused");
  deliver(u"sync.out.response.job.disable",
          msg(u"<type>sync.out.response.job.disable</type>" + cloud(u"p1") + st(u"success")));
  // The value sent to others comes from the kind of answer, not from the stored preference: the
  // preference is "paused" here, and the message still says "off".
  EXPECT_EQ(valueOf(host.sentNamed(u"hubc.files.updatePreferences")[0].data, u"//sync"), u"off");
  EXPECT_EQ(views().back().cloud, u"p1");
  // Not XML still answers "Success" and refreshes every job's quota.
  host.clear();
  EXPECT_EQ(deliver(u"sync.out.response.job.enable", u"garbage"), u"Success");
  EXPECT_EQ(views().back().cloud, u"");
}

// Success and already_exists are treated alike: the cloud becomes the active one, the completion
// is announced, a favorite is made, and the job is enabled or disabled according to the choice
// stored before the creation.
TEST_F(ResponsesTest, JobCreatedMakesTheCloudActiveAndEnablesAsChosen) {
  addClouds();
  operational();
  ASSERT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  // Starting the creation sends messages of its own. They are dropped here, so that the counts
  // below belong to the answer alone.
  host.clear();
  ports->folderPaths[u"p1"] = u"/home/u/Work";
  for (const char16_t* ok : {u"success", u"already_exists"}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(ok));
    // Handling the answer uses this flag up, as checked below, so it has to be set again for each
    // status.
    jobs().setSyncOnAfterCreate(u"p1", true);
    host.clear();
    ports->clear();
    EXPECT_EQ(deliver(u"sync.out.response.job.create",
                      msg(u"<requestid>r</requestid>" + cloud(u"p1") + st(ok))),
              u"Success");
    EXPECT_FALSE(lifecycle().flags().isWaitingForUpdateActiveCloudCompleted);
    EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), u"p1");
    EXPECT_FALSE(jobs().syncOnAfterCreate(u"p1"));
    EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
    EXPECT_EQ(toEngine(u"sync.in.request.job.getquota").size(), 1u);
    auto completed = host.sentNamed(u"UpdateActiveCloudCompleted");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(valueOf(completed[0].data, u"/data/selectedCloudName"), u"Work");
    EXPECT_EQ(valueOf(completed[0].data, u"/data/selectedCloudId"), u"p1");
    EXPECT_EQ(ports->callsOf(u"createFavorite"), std::vector<std::u16string>{u"p1:/home/u/Work"});
  }
  // Kept paused when that was the choice.
  host.clear();
  // The last pass of the loop used up the sync-on flag and nobody set it again, so the same
  // successful answer now leads to a disable request.
  deliver(u"sync.out.response.job.create",
          msg(u"<requestid>r</requestid>" + cloud(u"p1") + st(u"success")));
  EXPECT_EQ(toEngine(u"sync.in.request.job.disable").size(), 1u);
}

// The first three messages are refused for their form, and the loop then covers well-formed
// answers with an error status. In both the answer is "Failure", but only the second kind cleans
// up the job.
TEST_F(ResponsesTest, JobCreationErrorsShowTheStorageErrorAndKeepTheChoice) {
  addClouds();
  operational();
  recordViewUpdates();
  // A known active cloud is stored first, so that the check below can tell that refused answers
  // naming p1 did not replace it.
  cloudModel().setActiveCloud(kPublic, u"Personal");
  EXPECT_EQ(deliver(u"sync.out.response.job.create", u"<x"), u"Failure");
  EXPECT_EQ(deliver(u"sync.out.response.job.create", msg(cloud(u"p1") + st(u"success"))),
            u"Failure");
  EXPECT_TRUE(host.hasLogContaining(u"RequestID tag is missing in the input XML"));
  // This one has a request id but no cloud id, and it is refused just like the message without a
  // request id above.
  EXPECT_EQ(
      deliver(u"sync.out.response.job.create", msg(u"<requestid>r</requestid>" + st(u"success"))),
      u"Failure");
  EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), kPublic);  // not changed

  // stateChanges says whether the status maps to an engine state. too_many_jobs does, while an
  // unknown keyword leaves the state alone, yet the rest of the clean-up is the same for both.
  struct Case {
    std::u16string status;
    bool stateChanges;
  } cases[] = {{u"too_many_jobs", true}, {u"no_such_keyword", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.status));
    ASSERT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
    // The preference is set to the opposite of the choice made for this creation, so the "on"
    // found afterwards must have been put back by the error handling.
    preferences().setSyncPreference(u"p1", u"off");
    // The state is reset to none in each pass, because the check below only compares against none
    // and would otherwise see the state left by the case before.
    syncStates().update(u"p1", [](CloudSyncState& s) { s.driftwellState = DriftwellStateNone; });
    host.clear();
    ports->clear();
    EXPECT_EQ(deliver(u"sync.out.response.job.create",
                      msg(u"<requestid>r</requestid>" + cloud(u"p1") + st(c.status))),
              u"Failure");
    // No enable follows, so those waiting for sync to come on hear that it failed.
    EXPECT_EQ(ports->callsOf(u"reportSyncSwitchResult"),
              std::vector<std::u16string>{u"p1:enable,failed"});
    // The failed job is forgotten altogether, so this reads as no value, while the cloud model
    // keeps a job state of 1 for the cloud.
    EXPECT_FALSE(jobs().jobState(u"p1"));
    EXPECT_EQ(cloudModel().cloudJobState(u"p1"), 1);
    EXPECT_EQ(host.sentNamed(u"HideStatusBar").size(), 1u);
    EXPECT_EQ(preferences().syncPreference(u"p1"), u"on");  // the choice survives
    EXPECT_EQ(syncStates().get(u"p1").driftwellState != DriftwellStateNone, c.stateChanges);
    EXPECT_TRUE(host.hasLogContaining(u"Received error code : " + c.status + u" from DRFW"));
  }
}

// The retry counter goes from 0 to 1 with the first conflict, which destroys the job and creates
// it again. With the counter at 1 the next conflict is final and is reported as a failed enable,
// and a success sets the counter back to 0.
TEST_F(ResponsesTest, RemotePathConflictIsRetriedOnceAfterTwoSeconds) {
  addClouds();
  operational();
  ASSERT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  host.clear();
  const std::u16string conflict =
      msg(u"<requestid>r</requestid>" + cloud(u"p1") + st(u"remote_path_conflict"));
  EXPECT_EQ(deliver(u"sync.out.response.job.create", conflict), u"Failure");
  // The pause is recorded by the sleep hook and not really spent, so the two seconds can be
  // checked without slowing the test down.
  EXPECT_EQ(sleeps, std::vector<Milliseconds>{Milliseconds(2000)});
  EXPECT_EQ(toEngine(u"sync.in.request.job.destroy").size(), 1u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.create").size(), 1u);
  // The wish to enable after creation must survive the destroy and the new create request, or the
  // retried job would come up paused.
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"p1"));
  EXPECT_EQ(engine().remotePathConflictRetries(), 1);
  EXPECT_TRUE(ports->callsOf(u"reportSyncSwitchResult").empty());  // the retry may still enable
  // A second one in a row is an error.
  host.clear();
  EXPECT_EQ(deliver(u"sync.out.response.job.create", conflict), u"Failure");
  // No new creation goes out this time, so nothing further could enable the job, and the waiting
  // callers are told of the failure at once.
  EXPECT_TRUE(toEngine(u"sync.in.request.job.create").empty());
  EXPECT_EQ(cloudModel().cloudJobState(u"p1"), 1);
  EXPECT_EQ(ports->callsOf(u"reportSyncSwitchResult"),
            std::vector<std::u16string>{u"p1:enable,failed"});
  // A success resets the count.
  ASSERT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  deliver(u"sync.out.response.job.create",
          msg(u"<requestid>r</requestid>" + cloud(u"p1") + st(u"success")));
  EXPECT_EQ(engine().remotePathConflictRetries(), 0);
}

TEST_F(ResponsesTest, DestroyAndRestartAnswers) {
  operational();
  ports->folderPaths[u"p1"] = u"/f";
  const auto request = [](const std::u16string& id) {
    return u"<requestid>" + id + u"</requestid>";
  };
  // A refusal settles the destroy as not done; "does_not_exist" as done, without an icon.
  const std::u16string refused = lifecycle().destroyJob(u"p1");
  EXPECT_EQ(
      deliver(u"sync.out.response.job.destroy", msg(request(refused) + cloud(u"p1") + st(u"busy"))),
      u"Success");
  EXPECT_EQ(lifecycle().waitForDestroys({refused}, 1), AnswerOutcome::kRefused);
  const std::u16string gone = lifecycle().destroyJob(u"p1");
  deliver(u"sync.out.response.job.destroy",
          msg(request(gone) + cloud(u"p1") + st(u"does_not_exist")));
  EXPECT_EQ(lifecycle().waitForDestroys({gone}, 1), AnswerOutcome::kConfirmed);
  EXPECT_TRUE(ports->callsOf(u"setFolderIconOffline").empty());
  deliver(u"sync.out.response.job.destroy", msg(cloud(u"p1") + st(u"success")));
  EXPECT_EQ(ports->callsOf(u"setFolderIconOffline"), std::vector<std::u16string>{u"p1:/f"});
  EXPECT_EQ(deliver(u"sync.out.response.job.destroy", u"x"), u"Failure");

  jobs().setJobState(u"p1", kJobPaused);
  jobs().addFailedEnable(kFailedGeneric, u"p1");
  preferences().setSyncPreference(u"p1", u"on");
  deliver(u"sync.out.response.job.restart", msg(cloud(u"p1") + st(u"success")));
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
  deliver(u"sync.out.response.job.restart", msg(cloud(u"p1") + st(u"failure")));
  EXPECT_FALSE(jobs().jobState(u"p1"));
  EXPECT_EQ(cloudModel().cloudJobState(u"p1"), 1);
}

TEST_F(ResponsesTest, DestroysOfEveryCloudMarkTheFoldersReadTogether) {
  addClouds();
  operational();
  ports->folderPaths[u"p1"] = u"/f";
  ports->readsFolderPathsTogether = true;
  engineConfirmsDestroys();
  // Every job goes at a reconnect: p1's answer takes its folder from the one read of all, the
  // public cloud, which had no folder then, is looked up on its own.
  session().reconnectToDriftwell();
  ASSERT_EQ(toEngine(u"sync.in.request.job.destroy").size(), 2u);
  EXPECT_EQ(ports->callsOf(u"setFolderIconOffline"), std::vector<std::u16string>{u"p1:/f"});
  EXPECT_EQ(ports->singleFolderReads, 1);
  // Once the wait is over, a destroy's answer reads the folder as it is then.
  ports->folderPaths[u"p1"] = u"/moved";
  lifecycle().destroyJob(u"p1");
  EXPECT_EQ(ports->callsOf(u"setFolderIconOffline"),
            (std::vector<std::u16string>{u"p1:/f", u"p1:/moved"}));
  EXPECT_EQ(ports->singleFolderReads, 2);
  // A store that cannot read them together leaves each answer to read its own.
  ports->readsFolderPathsTogether = false;
  session().reconnectToDriftwell();
  EXPECT_EQ(ports->callsOf(u"setFolderIconOffline").back(), u"p1:/moved");
  EXPECT_EQ(ports->singleFolderReads, 4);
}

TEST_F(ResponsesTest, UrlResponsesUseTheJumpOrTheBrowser) {
  operational();
  host.reply(u"K7Container_BL", u"GetProxyCredentials",
             u"<proxy-preferences><proxy-user>u</proxy-user><proxy-password>pw</proxy-password>"
             u"</proxy-preferences>");
  // The panel asks for a cloud's address; only the answer with that request's id counts.
  const auto asked = [this](const std::u16string& cloudId) {
    lifecycle().launchWebsite(cloudId, u"view");
    return u"<requestid>" +
           valueOf(toEngine(u"sync.in.request.job.geturl").back().data, u"//requestid") +
           u"</requestid>";
  };
  const std::u16string publicAsked = asked(kPublic);
  deliver(u"sync.out.response.job.geturl",
          msg(publicAsked + cloud(kPublic) + st(u"success") +
              u"<url>https://x.test/a</url><targetclientid>c1</targetclientid>"
              u"<targetscope>other</targetscope>"));
  auto jumps = host.sentNamed(u"OpenKeyraJumpURL");
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(valueOf(jumps[0].data, u"//scope"),
            u"openid,tessary,read_organizations,additional_info.screen_name,"
            u"additional_info.secondary_email");
  EXPECT_EQ(valueOf(jumps[0].data, u"//redirectURI"), u"https://x.test/a");
  EXPECT_EQ(valueOf(jumps[0].data, u"//responseType"), u"code");
  deliver(u"sync.out.response.job.geturl",
          msg(asked(u"p1") + cloud(u"p1") + st(u"success") +
              u"<url>http://u.test</url><targetclientid>c1</targetclientid>"
              u"<targetscope>s2</targetscope>"));
  EXPECT_EQ(valueOf(host.sentNamed(u"OpenKeyraJumpURL")[1].data, u"//scope"), u"s2");
  EXPECT_EQ(deliver(u"sync.out.response.job.geturl", msg(st(u"failure"))), u"Failure");
  // Nothing opens for an answer given twice, to no request, to another cloud's request, or with
  // an address that is not a web one.
  const std::u16string p1Asked = asked(u"p1");
  const std::u16string strays[] = {
      msg(publicAsked + cloud(kPublic) + st(u"success") + u"<url>https://x.test/a</url>"),
      msg(cloud(u"p1") + st(u"success") + u"<url>https://x.test/c</url>"),
      msg(p1Asked + cloud(kPublic) + st(u"success") + u"<url>https://x.test/c</url>"),
      msg(p1Asked + cloud(u"p1") + st(u"success") + u"<url>file:///etc/passwd?x</url>"),
      msg(p1Asked + cloud(u"p1") + st(u"success") +
          u"<url>file:///bin/sh</url><targetclientid>c1</targetclientid>"),
  };
  for (const std::u16string& stray : strays) {
    EXPECT_EQ(deliver(u"sync.out.response.job.geturl", stray), u"Failure");
  }
  EXPECT_EQ(host.sentNamed(u"OpenKeyraJumpURL").size(), 2u);

  // Without a client id the browser opens the address: a recording opener stands in for it.
  const std::string opened = testing::RecordingHost::utf8(home.u16(u"opened.txt"));
  const std::string opener = testing::RecordingHost::utf8(home.u16(u"opener.sh"));
  {
    std::FILE* script = std::fopen(opener.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", opened.c_str());
    std::fclose(script);
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("FILESPANEL_OPENER", opener.c_str(), 1);
  Clock::setSleepHookForTesting(nullptr);  // the opener's exit is awaited in real time
  host.clear();
  EXPECT_EQ(
      deliver(u"sync.out.response.job.geturl",
              msg(asked(u"p1") + cloud(u"p1") + st(u"success") + u"<url>HTTPS://x.test/b</url>")),
      u"Success");
  unsetenv("FILESPANEL_OPENER");
  EXPECT_TRUE(host.sentNamed(u"OpenKeyraJumpURL").empty());
  std::string address;
  for (int i = 0; i < 200 && address.empty(); ++i) {
    std::ifstream in(opened);
    address.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(address.rfind("HTTPS://x.test/b", 0), 0u);
}

TEST_F(ResponsesTest, PathMenuAndObserverAnswers) {
  operational();
  haveJobs({u"p1"});
  const auto asked = [this] {
    lifecycle().requestFolderPath(u"p1", u"https://x.test/d/e.txt");
    return u"<requestid>" +
           valueOf(toEngine(u"sync.in.request.job.getpath").back().data, u"//requestid") +
           u"</requestid>";
  };
  const std::u16string first = asked();
  deliver(u"sync.out.response.job.getpath",
          msg(first + cloud(u"p1") + st(u"success") + u"<path>/d/e.txt</path>"));
  deliver(u"sync.out.response.job.getpath",
          msg(asked() + cloud(u"p1") + st(u"failure") + u"<path>/d/e.txt</path>"));
  // Given again, or to no request: nothing opens.
  EXPECT_EQ(deliver(u"sync.out.response.job.getpath",
                    msg(first + cloud(u"p1") + st(u"success") + u"<path>/d/e.txt</path>")),
            u"Failure");
  EXPECT_EQ(deliver(u"sync.out.response.job.getpath",
                    msg(cloud(u"p1") + st(u"success") + u"<path>/x</path>")),
            u"Failure");
  EXPECT_EQ(ports->callsOf(u"showPathInSyncFolder"), std::vector<std::u16string>{u"p1:/d/e.txt"});
  EXPECT_EQ(ports->callsOf(u"openSyncFolder"), std::vector<std::u16string>{u"p1"});
  EXPECT_EQ(valueOf(host.sentNamed(u"hubc.analytics.qtr.sendEvent")[0].data, u"//eventCode"),
            u"HUBC_FILES_OPEN_FOLDER");

  deliver(u"sync.out.notify.job.menuselected",
          msg(cloud(u"p1") + u"<path>/d</path><action>share</action>"));
  auto urls = toEngine(u"sync.in.request.job.geturl");
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(valueOf(urls[0].data, u"//action"), u"share");
  EXPECT_EQ(valueOf(urls[0].data, u"//path"), u"/d");
  // Before the engine's authorization a selection is remembered, holding no thread in a wait; its
  // request goes out when the grant comes.
  lifecycle().setAuthorized(false);
  session().markSignInComplete();
  sleeps.clear();
  deliver(u"sync.out.notify.job.menuselected",
          msg(cloud(u"p1") + u"<path>/early</path><action>share</action>"));
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(toEngine(u"sync.in.request.job.geturl").size(), 1u);
  deliver(u"sync.out.response.auth.grant", msg(st(u"success")));
  urls = toEngine(u"sync.in.request.job.geturl");
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(valueOf(urls[1].data, u"//path"), u"/early");
  EXPECT_TRUE(sleeps.empty());

  deliver(u"sync.out.response.observer.create", msg(u"<observerid>obs-9</observerid>"));
  EXPECT_EQ(lifecycle().observerId(), u"obs-9");
  EXPECT_EQ(deliver(u"sync.out.response.observer.create", u"<"), u"Success");
  EXPECT_EQ(lifecycle().observerId(), u"obs-9");
}

TEST_F(ResponsesTest, EnginePreferencesAnswers) {
  EXPECT_EQ(deliver(u"sync.out.response.preferences.get",
                    msg(st(u"success") + u"<downloaddatarate>100</downloaddatarate>")),
            u"Success");
  EXPECT_EQ(preferences().downloadSpeed(), u"100");
  // The answer carried only a download rate, so the upload speed reads as "max" and not as empty.
  EXPECT_EQ(preferences().uploadSpeed(), u"max");
  EXPECT_EQ(deliver(u"sync.out.response.preferences.get", msg(st(u"no"))), u"Failure");
  EXPECT_EQ(deliver(u"sync.out.response.preferences.update", msg(st(u"no"))), u"Failure");
  bool logged = false;
  // One matching line is enough, since the flag keeps its value once it is true. Both the context
  // and the level have to match on the same line.
  for (const auto& line : host.logs()) {
    logged = logged || (line.errorContext == u"DriftwellError" && line.level == 50);
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(deliver(u"sync.out.response.preferences.update", msg(st(u"success"))), u"Success");
}

TEST_F(ResponsesTest, AuthorizationRetriesUnauthorizedEnablesAndRunsTheSignInTasksOnce) {
  operational();
  // The operational state already includes the authorization, so it is withdrawn here to let the
  // grant below set it.
  lifecycle().setAuthorized(false);
  // Without this the grant handler would first wait for SignInComplete, as the time-out test below
  // shows.
  session().markSignInComplete();
  jobs().setJobState(u"p1", kJobPaused);
  jobs().addFailedEnable(kFailedUnauthorized, u"p1");
  // The preference store answers with the old form "public". The handler is expected to write the
  // public cloud's identifier back under activeCloudId, which the loop over SetValue looks for.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"public");
  EXPECT_EQ(
      deliver(u"sync.out.response.auth.grant", msg(st(u"success") + u"<bucketid>b-1</bucketid>")),
      u"Success");
  EXPECT_TRUE(lifecycle().flags().isDriftwellAuthorized);
  EXPECT_EQ(engine().userBucketId(), u"b-1");
  // The grant enables the job that had failed as unauthorized and takes it off the failed list, so
  // that a later grant does not enable it a second time for the same failure.
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
  EXPECT_FALSE(jobs().isFailedEnable(kFailedUnauthorized, u"p1"));
  EXPECT_EQ(ports->callsOf(u"runSignInTasks").size(), 1u);
  bool publicStored = false;
  for (const auto& m : host.sentNamed(u"SetValue")) {
    publicStored = publicStored || (valueOf(m.data, u"//key") == u"activeCloudId" &&
                                    valueOf(m.data, u"//value") == kPublic);
  }
  EXPECT_TRUE(publicStored);
  EXPECT_TRUE(sleeps.empty());  // "SignInComplete" had come: no wait
  // The second grant does not repeat the tasks; a withdrawal clears the authorization.
  deliver(u"sync.out.response.auth.update", msg(st(u"success")));
  EXPECT_EQ(ports->callsOf(u"runSignInTasks").size(), 1u);
  // The broadcast withdraws the authorization even though its status says success: here the
  // message's name decides, not its status.
  deliver(u"sync.out.broadcast.auth.failed", msg(st(u"success")));
  EXPECT_FALSE(lifecycle().flags().isDriftwellAuthorized);
  EXPECT_EQ(deliver(u"sync.out.response.auth.invalidate", u"<"), u"Failure");
  EXPECT_EQ(deliver(u"sync.out.response.auth.grant", u"<"), u"Failure");
}

TEST_F(ResponsesTest, AGrantBeforeTheEndOfSignInWaitsWithoutItsThread) {
  ScopedClockScale fast(0.001);  // 20 s last 20 ms
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(deliver(u"sync.out.response.auth.grant", msg(st(u"success"))), u"Success");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(
      host.hasLogContaining(u"SigninComplete is not executed yet hence waiting for the event.."));
  EXPECT_TRUE(ports->callsOf(u"runSignInTasks").empty());
  // The end of sign-in, later than the grant's bound: the tasks run, the lateness logged.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  deliver(u"SignInComplete", u"");
  EXPECT_TRUE(host.hasLogContaining(u"Wait for SignInComplete timedout... Start performing task"));
  EXPECT_EQ(ports->callsOf(u"runSignInTasks").size(), 1u);
}

TEST_F(ResponsesTest, PingRefreshesQuotaWhileSyncingOrWithTheSyncIcon) {
  EXPECT_EQ(deliver(u"sync.out.response.app.ping", u"<"), u"Success");  // nobody signed in
  operational();
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  jobs().setJobState(u"p1", kJobOn);
  // The same malformed message was answered with "Success" before sign-in, so the check for a
  // signed-in user comes before the message is parsed.
  EXPECT_EQ(deliver(u"sync.out.response.app.ping", u"<"), u"Failure");
  deliver(u"sync.out.response.app.ping", msg(st(u"success")));  // no sync record yet
  EXPECT_TRUE(toEngine(u"sync.in.request.job.getquota").empty());
  // With the view at synced, the icon alone decides: the container's answer 5 leads to no quota
  // request, and the answer 0 leads to one.
  syncStates().update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCED; });
  host.reply(u"K7Container_BL", u"CurrentNotificationIcon", u"5");
  deliver(u"sync.out.response.app.ping", msg(st(u"success")));
  EXPECT_TRUE(toEngine(u"sync.in.request.job.getquota").empty());
  host.reply(u"K7Container_BL", u"CurrentNotificationIcon", u"0");
  deliver(u"sync.out.response.app.ping", msg(st(u"success")));
  EXPECT_EQ(toEngine(u"sync.in.request.job.getquota").size(), 1u);
  // Unlike a successful enable, a ping refreshes only the quota and does not ask for the engine's
  // preferences.
  EXPECT_TRUE(toEngine(u"sync.in.request.preferences.get").empty());
}

TEST_F(ResponsesTest, EngineLaunchReconnectsUnlessFrozen) {
  addClouds();
  signInAndLaunch();
  session().engineTerminated();
  session().panelFrozen();
  host.clear();
  ports->storedStatus[kPublic] = u"on";
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);
  EXPECT_EQ(host.deliver(u"driftwellLaunched", u"").text, u"Success");
  EXPECT_TRUE(session().flags().isDriftwellLaunched);
  EXPECT_TRUE(toEngine(u"sync.in.request.observer.create").empty());
  EXPECT_EQ(ports->callsOf(u"loadPreferences").size(), 1u);

  EXPECT_EQ(host.deliver(u"unFreezePanel", u"").text, u"Success");
  EXPECT_EQ(host.sentNamed(u"ShowSpinnerOnSpinnerScreen").size(), 1u);
  EXPECT_EQ(toEngine(u"sync.in.request.observer.create").size(), 1u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.destroy").size(), 2u);
  EXPECT_EQ(sleepCount(), 2u);  // no destroy answer came
  ASSERT_EQ(toEngine(u"sync.in.request.job.create").size(), 1u);
  EXPECT_EQ(valueOf(toEngine(u"sync.in.request.job.create")[0].data, u"//cloudid"), kPublic);

  host.clear();
  EXPECT_EQ(host.deliver(u"freezePanel", u"").text, u"Success");
  EXPECT_TRUE(session().flags().isPanelFrozen);
  EXPECT_EQ(host.sentNamed(u"HideSpinnerOnSpinnerScreen").size(), 1u);
  EXPECT_EQ(host.sentNamed(u"HideStatusBar").size(), 1u);
  EXPECT_EQ(valueOf(host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"), u"normal");
}

// Every way the panel hides the status bar forgets that the syncing bar was up, so the next
// syncing status puts it back.
TEST_F(ResponsesTest, HidingTheStatusBarForgetsTheSyncingBar) {
  struct Case {
    const char* name;
    std::function<void()> hide;
  } cases[] = {
      {"freeze", [&] { host.deliver(u"freezePanel", u""); }},
      {"failed creation",
       [&] {
         jobs().setJobState(kPublic, kJobPaused);
         deliver(u"sync.out.response.job.create",
                 msg(u"<requestid>r</requestid>" + cloud(kPublic) + st(u"no_such_keyword")));
       }},
      {"offline while the network is up",
       [&] {
         syncStates().update(kPublic, [](CloudSyncState& s) { s.viewState = FA_STATE_SYNC_ERROR; });
         view().settler().settleViewState(DriftwellStateOffline,
                                          StatusFields::parsed(u"<message/>"), kPublic);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    operational();
    session().panelUnfrozen();
    preferences().setSyncPreference(kPublic, u"on");
    host.reply(u"", u"IsOnline", u"true");
    syncStates().update(kPublic, [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCING; });
    view().settler().settleViewState(DriftwellStateSyncing, StatusFields(), kPublic);
    ASSERT_TRUE(view().flags().isStatusBarShown);
    c.hide();
    EXPECT_FALSE(host.sentNamed(u"HideStatusBar").empty());
    EXPECT_FALSE(view().flags().isStatusBarShown);

    host.clear();
    session().panelUnfrozen();
    syncStates().update(kPublic, [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCING; });
    view().settler().settleViewState(DriftwellStateSyncing, StatusFields(), kPublic);
    EXPECT_EQ(host.sentNamed(u"ShowStatusBar").size(), 1u);
  }
}

// The buttons are not tied to a cloud: each press goes to both jobs, which gives two requests, and
// pausing also stores "paused" as the cloud's preference.
TEST_F(ResponsesTest, StatusBarButtonsSwitchEveryJob) {
  operational();
  jobs().setJobState(u"a", kJobOn);
  jobs().setJobState(u"b", kJobOn);
  host.deliver(u"StatusBarPauseSync", u"");
  EXPECT_EQ(toEngine(u"sync.in.request.job.disable").size(), 2u);
  EXPECT_EQ(preferences().syncPreference(u"a"), u"paused");
  host.deliver(u"StatusBarResumeSync", u"");
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 2u);
  // The last status bar sent is the one that counts, because pausing may have sent a bar of its
  // own before it.
  EXPECT_EQ(valueOf(host.sentNamed(u"ShowStatusBar").back().data, u"//imageType"), u"spinner");
}

}  // namespace
}  // namespace filespanel
