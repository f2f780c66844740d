// The files service on its own: other products' requests through the handler table of a frame
// manager, the real job lifecycle below it with a gate the test opens and recording folder and
// store ports, and the session's flags set by the test.
#include "filesservice/files_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "../controller/recording_ports.h"
#include "../sync/feature_fakes.h"
#include "../sync/feature_host.h"
#include "foundation/text_utils.h"
#include "payload_outline.h"
#include "temp_home.h"

namespace filespanel {
namespace {

// The public cloud's identifier under a short name. It is used both as a request's cloud-id and as
// the key for preferences and jobs.
constexpr const char16_t* kPublic = kPublicCloudIdentifier;
constexpr const char16_t* kGetStatus = u"hubc.files.getFilesSyncStatusRequest";
constexpr const char16_t* kSetStatus = u"hubc.files.setFilesSyncStatusRequest";
constexpr const char16_t* kGetClouds = u"hubc.files.getCloudsListRequest";
// Requests arrive under hubc names and are answered under qvnproduct names. The tests pair them by
// hand, so a new request needs both constants.
constexpr const char16_t* kGetStatusAnswer = u"qvnproduct.files.getFilesSyncStatusResponse";
constexpr const char16_t* kSetStatusAnswer = u"qvnproduct.files.setFilesSyncStatusResponse";
constexpr const char16_t* kGetCloudsAnswer = u"qvnproduct.files.getCloudsListResponse";
constexpr const char16_t* kRequester = u"HomePanel_BL";

// The cloud ports of the model, with the public cloud allowed or not.
struct ServiceCloudPorts : SilentCloudPorts {
  bool isPublicCloudAllowed() override { return publicAllowed.load(); }
  // Atomic so that it can be read from the threads that deliver requests while a test holds the
  // fixture. It starts as true, so the public cloud is in the list unless a test turns it off.
  std::atomic<bool> publicAllowed{true};
};

// A "request" document with the given children, in order.
std::u16string request(const testing::Outline& children) {
  // The texts go in unescaped, so the callers must not use markup characters. A child with an
  // empty text still produces its element, which lets a test tell an empty cloud-id from a missing
  // one.
  std::u16string xml = u"<request>";
  for (const auto& [name, text] : children) xml += u"<" + name + u">" + text + u"</" + name + u">";
  return xml + u"</request>";
}

// The private clouds of the user, each with its addresses and parameters.
std::u16string privateClouds(std::initializer_list<const char16_t*> ids) {
  // Builds a JSON array inside an XML payload element. The array starts as "[" with size one, so
  // the comma is left out before the first cloud and put before each later one.
  std::u16string json = u"[";
  for (const char16_t* id : ids) {
    if (json.size() > 1) json += u",";
    json += u"{\"id\":\"" + std::u16string(id) +
            u"\",\"name\":\"Work\",\"etag\":\"1\",\"private\":true,"
            u"\"features\":{\"files\":{\"sync\":{\"uri\":\"https://sync\"},"
            u"\"view\":{\"uri\":\"https://view\"},\"storage\":{\"uri\":\"https://store\"}}},"
            u"\"parameters\":{\"quota\":\"10\",\"jump\":\"j\",\"sharelink\":\"true\","
            u"\"jumpTargetClientId\":\"jt\"}}";
  }
  return u"<plq-response><payload>" + json + u"]</payload></plq-response>";
}

// Puts a real FilesService on top of a real JobLifecycle, with the panel state, folders, record
// store and dialogs replaced by recorders. Requests enter through deliver(), engine outcomes
// through the lifecycle or directly through reportSyncSwitchResult, and the answers are read back
// from the messages the host recorded. The constructor leaves the panel available, so a test that
// wants a refusal has to take one condition away.
class FilesServiceTest : public ::testing::Test {
 protected:
  FilesServiceTest()
      : syncLinks(fh.manager.hostCallbacks()),
        clouds(cloudPorts, fh.manager.hostCallbacks()),
        lifecycle(fh.manager, fh.links, syncLinks, clouds, jobs, preferences),
        service(FilesService::Collaborators{fh.manager, fh.links, session, clouds, preferences,
                                            lifecycle, jobs}) {
    lifecycle.setAuthorized(true);
    syncLinks.gate.bind(gate);
    syncLinks.view.bind(std::make_shared<RecordingViewPort>());
    // The folders, the records and the dialogs are one RecordingPorts object. Each pointer shares
    // ownership with ports but points at a different interface, so all their calls end up in the
    // same record.
    syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    syncLinks.records.bind(std::shared_ptr<SyncRecordStore>(ports, ports.get()));
    syncLinks.dialogs.bind(std::shared_ptr<SyncErrorDialogs>(ports, ports.get()));
    // The service is a member of the fixture, so the pointer gets a deleter that does nothing.
    // This binding lets the lifecycle report the outcome of a switch back to the service, which is
    // how a waiting request gets its answer.
    syncLinks.filesService.bind(std::shared_ptr<FilesServiceEvents>(&service, [](auto*) {}));
    // The handlers must be registered before deliver() can reach the service, because it goes
    // through the frame manager's table and not through the service's own methods.
    service.registerMessages(fh.manager.handlers());
    ports->folderRoot = home.u16(u"folders");
    // The gate, the sign-in and the launched engine together make the panel ready for requests and
    // for creating jobs.
    gate->active = true;
    session.isSignedIn = true;
    session.isDriftwellLaunched = true;
  }

  void addPrivateClouds(std::initializer_list<const char16_t*> ids = {u"c1"}) {
    // A failed ASSERT leaves only this helper and not the test that called it, so the test would
    // go on without its private clouds.
    ASSERT_TRUE(clouds.parseCloudFeatureData(privateClouds(ids)));
  }
  // Delivers a request of another product as the command centre does, from `source`.
  std::u16string deliver(const std::u16string& name, const std::u16string& data,
                         const std::u16string& source = kRequester) {
    // The sender's id and version are filled in because the answer goes back to them; answers()
    // checks for the same requester and version 2.0.
    Message message;
    message.kind = u"CmdCtr";
    message.name = name;
    message.data = data;
    message.sourceId = source;
    message.sourceVersion = u"2.0";
    HandlerResult result;
    // An unregistered name gives a text that cannot be mistaken for "Success", so a missing
    // handler fails the comparison in the test.
    if (!fh.manager.dispatchMessage(name, data, result, message)) return u"(not handled)";
    // A handler may report through a fixed status or through a text. The status wins when it is
    // set, and the tests see one string either way.
    return result.status != nullptr ? std::u16string(result.status) : result.text;
  }
  // The answers of one name, each as its outline, after checking where it went.
  std::vector<testing::Outline> answers(const std::u16string& name) const {
    std::vector<testing::Outline> found;
    // Each recorded answer is checked for its addressing on every read, so a test that compares
    // only the rows still notices an answer sent to the wrong product.
    for (const auto& m : fh.host.sentNamed(name)) {
      EXPECT_EQ(m.kind, u"CmdCtr");
      EXPECT_EQ(m.targetId, kRequester);
      EXPECT_EQ(m.targetVersion, u"2.0");
      EXPECT_EQ(m.targetInstanceId, u"");
      const testing::ParsedPayload parsed = testing::parsePayload(m.data);
      EXPECT_EQ(parsed.rootName, u"response");
      found.push_back(parsed.rows);
    }
    return found;
  }

  // Members are constructed in this order, whatever the order of the initializer list. The service
  // takes the frame manager, session, clouds, preferences, lifecycle and jobs, so it has to stay
  // below all of them.
  testing::TempHome home;
  FeatureHost fh;
  ServiceCloudPorts cloudPorts;
  SessionFlags session;
  SyncLinks syncLinks;
  CloudModel clouds;
  SyncJobRecords jobs;
  PanelPreferences preferences;
  JobLifecycle lifecycle;
  FilesService service;
  std::shared_ptr<FakePanelState> gate = std::make_shared<FakePanelState>();
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

testing::Outline failure(const std::u16string& requestId, const std::u16string& cloudId,
                         const std::u16string& id, const std::u16string& msg) {
  // The order of the rows is part of the comparison. The cloud-id row is left out when the id is
  // empty, because the service then sends no such element at all.
  testing::Outline rows{{u"request-id", requestId}, {u"status", u"failure"}};
  if (!cloudId.empty()) rows.emplace_back(u"cloud-id", cloudId);
  rows.insert(rows.end(), {{u"error", u""}, {u"error/id", id}, {u"error/msg", msg}});
  return rows;
}

testing::Outline success(const std::u16string& requestId, const std::u16string& sync,
                         const std::u16string& cloudId) {
  // Same rule as for failure(): an empty cloud id means no cloud-id row. The sync row comes before
  // it, so the helper must follow the order in which the service writes its answer.
  testing::Outline rows{{u"request-id", requestId}, {u"status", u"success"}, {u"sync", sync}};
  if (!cloudId.empty()) rows.emplace_back(u"cloud-id", cloudId);
  return rows;
}

TEST_F(FilesServiceTest, AnUnavailablePanelAnswersEveryRequestWithItsError) {
  struct Case {
    bool signedIn, launched, frozen;
    std::u16string id, msg;
  } cases[] = {
      {false, false, true, u"SignInPending", u"User is not signed in"},
      {true, false, true, u"UnresponsivePlugin", u"Driftwell is not running"},
      {true, true, true, u"NotOperational", u"Self-Update is pending"},
  };
  // The rows fix the order of the checks. In the first all three conditions are against the
  // request and sign-in is reported; in the second the engine and the freeze are, and the engine
  // is reported; only the third gets as far as the freeze.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.id));
    session.isSignedIn = c.signedIn;
    session.isDriftwellLaunched = c.launched;
    session.isPanelFrozen = c.frozen;
    fh.host.clear();
    // The request is not read: not even its XML matters.
    for (const char16_t* name : {kGetStatus, kSetStatus, kGetClouds}) {
      // The handler still answers "Success", as the request was handled. The refusal itself
      // travels in the separate answer message, with an empty request id since the request is not
      // read.
      EXPECT_EQ(deliver(name, u"not xml"), u"Success");
    }
    for (const char16_t* name : {kGetStatusAnswer, kSetStatusAnswer, kGetCloudsAnswer}) {
      EXPECT_EQ(answers(name), std::vector<testing::Outline>{failure(u"", u"", c.id, c.msg)});
    }
    EXPECT_FALSE(service.announceCloudsList());
    // Three answers and nothing more, so the refused announcement did not broadcast an empty or
    // partial list.
    EXPECT_EQ(fh.host.sent().size(), 3u);
  }
}

TEST_F(FilesServiceTest, TheSyncStatusIsOnOnlyForTheNamedOrActiveCloudWhoseSyncIsOn) {
  addPrivateClouds();
  preferences.setSyncPreference(u"c1", u"on");
  preferences.setSyncPreference(kPublic, u"paused");
  struct Case {
    const char* name;
    testing::Outline cloudElement;  // none, or the request's cloud-id
    std::u16string active;
    testing::Outline answer;
  } cases[] = {
      {"named and on", {{u"cloud-id", u"c1"}}, u"", success(u"r", u"on", u"c1")},
      {"paused answers off", {{u"cloud-id", kPublic}}, u"c1", success(u"r", u"off", kPublic)},
      {"the active cloud", {}, u"c1", success(u"r", u"on", u"c1")},
      {"the public cloud without an active one", {}, u"", success(u"r", u"off", kPublic)},
      {"an empty cloud-id", {{u"cloud-id", u""}}, u"c1", success(u"r", u"off", u"")},
      {"a cloud the user does not have", {{u"cloud-id", u"zz"}}, u"", success(u"r", u"off", u"zz")},
  };
  // The fallback depends on the element being there, not on its text. Without a cloud-id the
  // active cloud is used, and the public cloud if none is active. An empty cloud-id is taken as
  // named and matches no cloud, so the answer is off even though c1 is active and on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clouds.setActiveCloud(c.active, u"");
    fh.host.clear();
    // The request id comes first and the cloud-id is added only if the row has one, which keeps
    // the rows with no element apart from the row with an empty one.
    testing::Outline children{{u"request-id", u"r"}};
    children.insert(children.end(), c.cloudElement.begin(), c.cloudElement.end());
    EXPECT_EQ(deliver(kGetStatus, request(children)), u"Success");
    EXPECT_EQ(answers(kGetStatusAnswer), std::vector<testing::Outline>{c.answer});
  }
  // Asking about other clouds leaves no preference behind.
  EXPECT_FALSE(preferences.hasCloudPreference(u"zz"));
  // The empty id is checked as well, since one of the rows asks about it and a lookup that creates
  // entries would leave one there.
  EXPECT_FALSE(preferences.hasCloudPreference(u""));
}

TEST_F(FilesServiceTest, RequestsThatCannotBeReadAreLoggedAndNotAnswered) {
  addPrivateClouds();
  for (const char16_t* name : {kGetStatus, kSetStatus, kGetClouds}) {
    // The document breaks off inside the request id. Although the text "r" could be seen, nothing
    // is answered, so the id is not taken from a document that does not parse.
    deliver(name, u"<request><request-id>r");
  }
  deliver(kGetStatus, request({{u"cloud-id", u"c1"}}));
  // An empty request id counts as missing. Together with the status request above this makes the
  // two RequestId warnings expected below.
  deliver(kGetClouds, request({{u"request-id", u""}}));
  // Lacks both the request id and sync, and gets the warning about mandatory fields instead of the
  // one about the request id.
  deliver(kSetStatus, request({{u"cloud-id", u"c1"}}));
  EXPECT_TRUE(fh.host.sent().empty());
  size_t invalid = 0, missingId = 0, missingFields = 0;
  for (const auto& entry : fh.host.logs()) {
    // Counts only warnings with the service's own tag, so log lines of the lifecycle or the frame
    // manager cannot change the three totals.
    if (entry.level != kLogWarning || entry.tag != u"FilesAppBLMessageProcessor") continue;
    invalid += entry.line == u"Input XML is not valid" ? 1 : 0;
    missingId += entry.line == u"RequestId field is missing in the input XML" ? 1 : 0;
    missingFields += entry.line == u"Mandatory fields are missing in input XML" ? 1 : 0;
  }
  EXPECT_EQ(invalid, 3u);
  EXPECT_EQ(missingId, 2u);
  EXPECT_EQ(missingFields, 1u);

  // With a request id, the missing sync is answered.
  deliver(kSetStatus, request({{u"request-id", u"r"}, {u"cloud-id", u"c1"}}));
  EXPECT_EQ(answers(kSetStatusAnswer),
            std::vector<testing::Outline>{
                failure(u"r", u"c1", u"InvalidInput", u"sync field is missing")});

  // A request without a sender has nobody to answer and changes nothing.
  fh.host.clear();
  // Signed out, this request would normally get a SignInPending answer. With an empty sender there
  // is nowhere to send it. The sign-in is restored before the next request so that this one is
  // otherwise acceptable.
  session.isSignedIn = false;
  deliver(kGetStatus, request({{u"request-id", u"r"}}), u"");
  session.isSignedIn = true;
  deliver(kSetStatus, request({{u"request-id", u"r"}, {u"sync", u"on"}, {u"cloud-id", u"c1"}}),
          u"");
  EXPECT_TRUE(fh.host.sent().empty());
  // The set request was complete and named an existing cloud, so a missing preference shows that
  // it was dropped before the switch and not merely left unanswered.
  EXPECT_FALSE(preferences.hasCloudPreference(u"c1"));
}

TEST_F(FilesServiceTest, SetRequestsThatNeedNoEngineAreAnsweredAtOnce) {
  addPrivateClouds();
  preferences.setSyncPreference(u"c1", u"on");
  preferences.setSyncPreference(kPublic, u"paused");
  // The jobs agree with the preferences: c1 is on, the public cloud is paused. Without that a row
  // could fail or pass because of the job state instead of the request.
  jobs.setJobState(u"c1", kJobOn);
  jobs.setJobState(kPublic, kJobPaused);
  struct Case {
    const char* name;
    testing::Outline request;
    testing::Outline answer;
  } cases[] = {
      {"on while on",
       {{u"request-id", u"r"}, {u"sync", u"on"}, {u"cloud-id", u"c1"}},
       success(u"r", u"on", u"c1")},
      {"off while paused",
       {{u"request-id", u"r"}, {u"sync", u"off"}, {u"cloud-id", kPublic}},
       success(u"r", u"off", kPublic)},
      {"another word",
       {{u"request-id", u"r"}, {u"sync", u"On"}, {u"cloud-id", kPublic}},
       failure(u"r", kPublic, u"InvalidInput", u"sync can be either 'on' or 'off'")},
      {"a cloud the user does not have",
       {{u"request-id", u"r"}, {u"sync", u"on"}, {u"cloud-id", u"zz"}},
       failure(u"r", u"zz", u"InvalidInput", u"cloud-id is not a cloud of the user")},
      {"turning off another's cloud",
       {{u"request-id", u"r"}, {u"sync", u"off"}, {u"cloud-id", u"zz"}},
       failure(u"r", u"zz", u"InvalidInput", u"cloud-id is not a cloud of the user")},
      {"an empty cloud-id",
       {{u"request-id", u"r"}, {u"sync", u"on"}, {u"cloud-id", u""}},
       failure(u"r", u"", u"InvalidInput", u"cloud-id is not a cloud of the user")},
  };
  // A request for the state the cloud is already in succeeds at once, and paused counts as off.
  // The word is compared exactly, so "On" is refused. An unknown or empty cloud-id is refused for
  // on and off alike.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fh.host.clear();
    EXPECT_EQ(deliver(kSetStatus, request(c.request)), u"Success");
    EXPECT_EQ(answers(kSetStatusAnswer), std::vector<testing::Outline>{c.answer});
    EXPECT_EQ(fh.host.sent().size(), 1u);  // nothing to the engine, no analytics, no UI
  }
  // After all rows the stored values are as they were. In particular "off while paused" was
  // answered with off but did not turn the paused preference into off.
  EXPECT_EQ(preferences.syncPreference(u"c1"), u"on");
  EXPECT_EQ(preferences.syncPreference(kPublic), u"paused");
  EXPECT_FALSE(preferences.hasCloudPreference(u"zz"));
  EXPECT_TRUE(ports->callsOf(u"storeSyncStatus").empty());
  EXPECT_EQ(service.pendingRequestCount(), 0u);
}

TEST_F(FilesServiceTest, EachWaitingRequestIsAnsweredOnceWithTheOutcomeOfItsOwnCloud) {
  addPrivateClouds();
  jobs.setJobState(kPublic, kJobPaused);
  jobs.setJobState(u"c1", kJobPaused);
  // Sets the preference to off first, since a request to turn on a cloud that is already on is
  // answered at once and would never wait. It does not check the result, so the tests can count
  // the waiting requests themselves.
  const auto turnOn = [&](const std::u16string& id, const std::u16string& cloudId) {
    preferences.setSyncPreference(cloudId, u"off");
    deliver(kSetStatus, request({{u"request-id", id}, {u"sync", u"on"}, {u"cloud-id", cloudId}}));
  };
  turnOn(u"r1", kPublic);
  turnOn(u"r2", u"c1");
  turnOn(u"r3", u"c1");
  // Three requests lead to three enables, two of them for c1: a second request for the same cloud
  // is not merged with the first. The paused jobs make the service enable and not create.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.enable"), 3u);
  EXPECT_TRUE(answers(kSetStatusAnswer).empty());
  EXPECT_EQ(service.pendingRequestCount(), 3u);
  // Stored and announced as the requester's own switch.
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus").back(), u"c1:on");
  // The analytics event carries the requester's id, so the switch is attributed to the product
  // that asked for it.
  EXPECT_NE(fh.host.sentNamed(u"hubc.analytics.qtr.sendEvent")[0].data.find(kRequester),
            std::u16string::npos);

  // One result settles all requests waiting for c1, in the order they came, and leaves r1 of the
  // public cloud waiting. Answers given after a wait carry no cloud-id, hence the empty last
  // argument.
  service.reportSyncSwitchResult(u"c1", SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
  EXPECT_EQ(answers(kSetStatusAnswer), (std::vector<testing::Outline>{success(u"r2", u"on", u""),
                                                                      success(u"r3", u"on", u"")}));
  fh.host.clear();
  // The failure answers r1 and removes it. The success after it and the disable for c1 find
  // nothing waiting, so the list still holds a single answer.
  service.reportSyncSwitchResult(kPublic, SyncSwitch::kEnable, SwitchOutcome::kFailed);
  service.reportSyncSwitchResult(kPublic, SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
  service.reportSyncSwitchResult(u"c1", SyncSwitch::kDisable, SwitchOutcome::kSucceeded);
  EXPECT_EQ(answers(kSetStatusAnswer),
            std::vector<testing::Outline>{
                failure(u"r1", u"", u"DriftwellError", u"Driftwell returning an error")});

  // An enable that succeeds after the cloud was turned off again does not claim it is on.
  fh.host.clear();
  turnOn(u"r4", u"c1");
  // The user's later choice counts for more than the engine's late success: with the preference
  // off again, r4 gets a failure and not a claim that sync is on.
  preferences.setSyncPreference(u"c1", u"off");
  service.reportSyncSwitchResult(u"c1", SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
  EXPECT_EQ(answers(kSetStatusAnswer),
            std::vector<testing::Outline>{
                failure(u"r4", u"", u"UnresponsivePlugin", u"Driftwell is not running")});
  EXPECT_EQ(service.pendingRequestCount(), 0u);
}

TEST_F(FilesServiceTest, ARequestWhoseJobCannotStartIsAnsweredAtOnce) {
  addPrivateClouds();
  const std::u16string on =
      request({{u"request-id", u"r"}, {u"sync", u"on"}, {u"cloud-id", u"c1"}});
  const std::vector<testing::Outline> refused{
      failure(u"r", u"", u"DriftwellError", u"Driftwell returning an error")};
  // No job and a panel that cannot create one.
  gate->active = false;
  // c1 has no job here, so turning it on needs a create, which the inactive gate does not allow.
  // The request is refused within the same call instead of waiting for an engine that was never
  // asked.
  deliver(kSetStatus, on);
  EXPECT_EQ(answers(kSetStatusAnswer), refused);
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 0u);
  // Folders that had to move and could not.
  fh.host.clear();
  gate->active = true;
  // Put back to off before each attempt, so that the request is a real switch whatever the refused
  // one left in the preference. If it were on, the answer would be an immediate success.
  preferences.setSyncPreference(u"c1", u"off");
  ports->needsRelocation = true;
  ports->relocationSucceeds = false;
  deliver(kSetStatus, on);
  EXPECT_EQ(answers(kSetStatusAnswer), refused);
  EXPECT_EQ(service.pendingRequestCount(), 0u);
  // A create that went out waits for the engine.
  fh.host.clear();
  preferences.setSyncPreference(u"c1", u"off");
  ports->needsRelocation = false;
  deliver(kSetStatus, on);
  // The folders no longer need to move, so the create goes out. From then on the outcome belongs
  // to the engine, which explains the empty answer list and the one waiting request.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 1u);
  EXPECT_TRUE(answers(kSetStatusAnswer).empty());
  EXPECT_EQ(service.pendingRequestCount(), 1u);
}

TEST_F(FilesServiceTest, TurningOffIsAnsweredOnceTheJobIsDestroyed) {
  addPrivateClouds();
  preferences.setSyncPreference(u"c1", u"on");
  jobs.setJobState(u"c1", kJobOn);
  deliver(kSetStatus, request({{u"request-id", u"r"}, {u"sync", u"off"}, {u"cloud-id", u"c1"}}));
  // The destroy is sent and the answer is there without any engine report from the test: the
  // outcome reaches the service through the lifecycle during the call itself.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.destroy"), 1u);
  EXPECT_EQ(answers(kSetStatusAnswer), std::vector<testing::Outline>{success(u"r", u"off", u"")});
  EXPECT_EQ(preferences.syncPreference(u"c1"), u"off");
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus"), std::vector<std::u16string>{u"c1:off"});
  // The job record is gone and not merely set to another state, so turning the cloud on again
  // would have to create a job.
  EXPECT_FALSE(jobs.jobState(u"c1"));
  // A later report of the same outcome finds no waiting request and must not produce a second
  // answer.
  service.reportSyncSwitchResult(u"c1", SyncSwitch::kDisable, SwitchOutcome::kSucceeded);
  EXPECT_EQ(answers(kSetStatusAnswer).size(), 1u);
}

TEST_F(FilesServiceTest, WaitingRequestsAreBounded) {
  addPrivateClouds();
  jobs.setJobState(u"c1", kJobPaused);
  // Runs one time more than the bound allows, with ids from r0 up to r followed by the bound. The
  // last request is the one that has to be turned away.
  for (size_t i = 0; i <= FilesService::kPendingRequestsKept; ++i) {
    // The request before stored on, so the preference is reset each time; otherwise the second
    // request would be answered at once and the queue would not fill.
    preferences.setSyncPreference(u"c1", u"off");
    deliver(kSetStatus, request({{u"request-id", u"r" + Int64ToString(static_cast<int64_t>(i))},
                                 {u"sync", u"on"},
                                 {u"cloud-id", u"c1"}}));
  }
  // The one past the bound is refused without a switch.
  EXPECT_EQ(service.pendingRequestCount(), FilesService::kPendingRequestsKept);
  // The number of enables equals the bound, so the extra request was refused before it reached the
  // engine. Its answer carries the cloud-id, unlike answers given after waiting.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.enable"), FilesService::kPendingRequestsKept);
  const std::u16string last =
      u"r" + Int64ToString(static_cast<int64_t>(FilesService::kPendingRequestsKept));
  EXPECT_EQ(answers(kSetStatusAnswer),
            std::vector<testing::Outline>{
                failure(last, u"c1", u"UnresponsivePlugin", u"Driftwell is not running")});
  fh.host.clear();
  // One engine result empties the full queue, and each kept request gets its own answer.
  service.reportSyncSwitchResult(u"c1", SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
  EXPECT_EQ(answers(kSetStatusAnswer).size(), FilesService::kPendingRequestsKept);
  EXPECT_EQ(service.pendingRequestCount(), 0u);
}

TEST_F(FilesServiceTest, TheCloudsListNamesEveryCloudWithItsSettings) {
  addPrivateClouds();
  // Only the public cloud gets stored settings. In the rows below c1 therefore has empty
  // folderLocation and syncPref elements, which are present but without text.
  preferences.setCloudPreference(kPublic, {u"on", u"/home/u/Tessary"});
  // The public cloud comes first and has no address or parameter rows; the private one carries
  // those from its feature data. The same rows serve for the answer and for the broadcast.
  const testing::Outline cloudRows{
      {u"clouds", u""},
      {u"clouds/cloud", u""},
      {u"clouds/cloud/id", kPublic},
      {u"clouds/cloud/name", u"Public"},
      {u"clouds/cloud/folderLocation", u"/home/u/Tessary"},
      {u"clouds/cloud/syncPref", u"on"},
      {u"clouds/cloud", u""},
      {u"clouds/cloud/id", u"c1"},
      {u"clouds/cloud/name", u"Work"},
      {u"clouds/cloud/folderLocation", u""},
      {u"clouds/cloud/syncPref", u""},
      {u"clouds/cloud/syncUrl", u"https://sync"},
      {u"clouds/cloud/viewUrl", u"https://view"},
      {u"clouds/cloud/storageUrl", u"https://store"},
      {u"clouds/cloud/quota", u"10"},
      {u"clouds/cloud/jump", u"j"},
      {u"clouds/cloud/shareLink", u"true"},
      {u"clouds/cloud/jumpTargetClientId", u"jt"},
  };
  EXPECT_EQ(deliver(kGetClouds, request({{u"request-id", u"r"}})), u"Success");
  // The answer puts the request id in front of the cloud rows. The broadcast below answers no
  // request and so has the cloud rows alone, under the root "message" in place of "response".
  testing::Outline expected{{u"request-id", u"r"}};
  expected.insert(expected.end(), cloudRows.begin(), cloudRows.end());
  EXPECT_EQ(answers(kGetCloudsAnswer), std::vector<testing::Outline>{expected});
  // c1 was listed with empty settings, and reading them must not have created a stored preference
  // for it.
  EXPECT_FALSE(preferences.hasCloudPreference(u"c1"));

  fh.host.clear();
  EXPECT_TRUE(service.announceCloudsList());
  const auto broadcast = fh.host.sentNamed(u"qvnproduct.files.updateCloudsList");
  ASSERT_EQ(broadcast.size(), 1u);
  EXPECT_EQ(broadcast[0].targetId, u"Broadcast");
  const testing::ParsedPayload announced = testing::parsePayload(broadcast[0].data);
  EXPECT_EQ(announced.rootName, u"message");
  EXPECT_EQ(announced.rows, cloudRows);
}

TEST_F(FilesServiceTest, AnEmptyCloudListIsAnsweredAndAnnouncedWithoutClouds) {
  // With the public cloud not allowed and no private clouds added, the list is empty. The answer
  // then holds only the request id and the broadcast no rows at all, not even an empty clouds
  // element.
  cloudPorts.publicAllowed = false;
  deliver(kGetClouds, request({{u"request-id", u"r"}}));
  const testing::Outline onlyTheId{{u"request-id", u"r"}};
  EXPECT_EQ(answers(kGetCloudsAnswer), std::vector<testing::Outline>{onlyTheId});
  EXPECT_TRUE(service.announceCloudsList());
  const auto broadcast = fh.host.sentNamed(u"qvnproduct.files.updateCloudsList");
  ASSERT_EQ(broadcast.size(), 1u);
  const testing::ParsedPayload announced = testing::parsePayload(broadcast[0].data);
  EXPECT_EQ(announced.rootName, u"message");
  EXPECT_TRUE(announced.rows.empty());
}

// Gives the racing test a suite name of its own, so it can be selected or left out by a gtest
// filter while using the same fixture.
class FilesServiceConcurrencyTest : public FilesServiceTest {};

// Requests for four clouds race with the engine's enable answers, which a separate thread gives as
// the engine would, some while new requests for the same cloud are being entered: every request
// is answered exactly once.
TEST_F(FilesServiceConcurrencyTest, EveryRacingRequestIsAnsweredOnce) {
  const char16_t* ids[] = {u"c1", u"c2", u"c3", u"c4"};
  addPrivateClouds({ids[0], ids[1], ids[2], ids[3]});
  // With a paused job a request leads to an enable message, which is the one the hook below waits
  // for. Without a job the lifecycle would send a create instead.
  for (const char16_t* id : ids) jobs.setJobState(id, kJobPaused);
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::u16string> enables;
  bool stop = false;
  // Runs on the thread that sends, inside the service's or lifecycle's call. It only queues the
  // cloud id and wakes the engine thread, so the result is reported from another thread as a real
  // engine would do.
  fh.host.setOnSend([&](const testing::RecordedMessage& m) {
    if (m.name != u"sync.in.request.job.enable") return;
    std::u16string cloudId;
    for (const auto& [path, text] : testing::parsePayload(m.data).rows) {
      if (path == u"cloudid") cloudId = text;
    }
    std::lock_guard<std::mutex> lock(mutex);
    enables.push_back(cloudId);
    changed.notify_all();
  });
  std::thread engine([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Wakes for work or for the stop. The thread returns only when the queue is empty, so
      // enables queued before the stop are still answered.
      changed.wait(lock, [&] { return stop || !enables.empty(); });
      if (enables.empty()) return;
      const std::u16string cloudId = enables.front();
      enables.pop_front();
      // Released before calling the service, because the send hook takes the same mutex on the
      // requesters' threads. Holding it here would keep them from sending while the service
      // answers.
      lock.unlock();
      service.reportSyncSwitchResult(cloudId, SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
      lock.lock();
    }
  });
  constexpr int kRequests = 50;
  std::vector<std::thread> requesters;
  // One thread per cloud, so only that thread writes the cloud's preference in this loop. The id
  // is captured by value, as the loop variable changes while the threads run.
  for (const char16_t* id : ids) {
    requesters.emplace_back([&, id] {
      for (int i = 0; i < kRequests; ++i) {
        // Makes each round a real switch. An engine result may arrive while the preference is off
        // and then be answered with a failure, which is fine here: the test counts answers and
        // does not look at their outcome.
        preferences.setSyncPreference(id, u"off");
        deliver(kSetStatus, request({{u"request-id", std::u16string(id) + u"-" + IntToString(i)},
                                     {u"sync", u"on"},
                                     {u"cloud-id", id}}));
      }
    });
  }
  // All requests have been entered before the stop is set, so no enable can be queued after the
  // engine thread has returned.
  for (std::thread& t : requesters) t.join();
  {
    // The flag is changed under the mutex, so the engine thread cannot check it, miss the change
    // and then sleep through the notification.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  changed.notify_all();
  engine.join();
  // What is still waiting is answered by the engine's last word on each cloud.
  for (const char16_t* id : ids) {
    service.reportSyncSwitchResult(id, SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
  }
  std::map<std::u16string, int> answered;
  // The request id is the first row of each answer, as in failure() and success(). The ids join
  // cloud and round, such as c1-0, so they are distinct across all threads.
  for (const testing::Outline& rows : answers(kSetStatusAnswer)) ++answered[rows.at(0).second];
  // Four clouds with fifty requests each make 200 different ids. The size shows that none was left
  // unanswered, and the loop below that none was answered twice.
  EXPECT_EQ(answered.size(), std::size(ids) * kRequests);
  for (const auto& [id, count] : answered) EXPECT_EQ(count, 1) << testing::RecordingHost::utf8(id);
  EXPECT_EQ(service.pendingRequestCount(), 0u);
}

}  // namespace
}  // namespace filespanel
