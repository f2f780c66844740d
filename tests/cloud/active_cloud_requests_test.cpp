// The active-cloud requests on their own: a real cloud model, a frame manager as their host, and
// one fake standing in for everything around them (the UI, the container, the stored values, the
// panel's state, the way back to the requester and the tray), recording each call in order.
#include "cloud/active_cloud_requests.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../sync/feature_host.h"
#include "payload_outline.h"

namespace filespanel {
namespace {

using testing::parsePayload;

// Runs the request handling without the controller: messages go in through the frame manager's
// dispatch, or the request object is called directly, and the fake's records show the effects. UI,
// container, storage, broadcast and tray calls share one list, so a whole sequence can be compared
// at once. Answers to a requester are kept only in their own list, so an empty call list says
// nothing about them. A test usually loads clouds first, which also empties the calls and
// broadcasts, and then sets the active cloud and the fake's switches.
constexpr const char16_t* kRequestName = u"hubc.app.GetActiveCloudRequest";
constexpr const char16_t* kChangeName = u"hubc.app.ChangeActiveCloudRequest";
// Two clouds; the second one's name holds quotation marks. Short enough for one base64 line.
constexpr const char16_t* kTwoClouds =
    u"[{\"id\":\"a\",\"name\":\"A\"},{\"id\":\"b\",\"name\":\"Say \\\"hi\\\"\"}]";
// The JSON above is 54 bytes, which gives 54 / 3 * 4 = 72 characters and stays below the 76 at
// which lines break. The two constants have to be changed together.
constexpr const char16_t* kTwoCloudsBase64 =
    u"W3siaWQiOiJhIiwibmFtZSI6IkEifSx7ImlkIjoiYiIsIm5hbWUiOiJTYXkgXCJoaVwiIn1d";

// One recorded answer. It is filled by position from the arguments of answerRequester, and as the
// fields share one type, a changed order would still compile and mix them up.
struct Answer {
  std::u16string name, data, targetId, targetVersion;
};

// Implements the three interfaces in a single object, so that calls arriving through different
// ones land in the same list in their true order.
class Surroundings : public CloudModelPorts, public ActiveCloudContext, public CloudSwitchNotices {
 public:
  // The call is recorded whatever it returns. A false result tells the model that the UI did not
  // get the message, which leaves the cloud dialog pending.
  bool sendToUI(const std::u16string& name, const std::u16string& data, UiDelivery) override {
    calls.push_back(u"ui:" + name + u":" + data);
    return uiRunning;
  }
  void sendAnalyticsEvent(const std::u16string&,
                          const std::vector<std::pair<std::u16string, std::u16string>>&) override {}
  // The name goes into the ordered list and the data into a list of its own, so sequences can be
  // compared without the long payload.
  void broadcast(const std::u16string& name, const std::u16string& data) override {
    calls.push_back(u"broadcast:" + name);
    broadcasts.push_back(data);
  }
  void broadcastToAllPanels(const std::u16string& name, const std::u16string&) override {
    calls.push_back(u"allPanels:" + name);
  }
  void showContainerWindow() override { calls.push_back(u"containerWindow"); }
  std::u16string getPreferenceValue(const std::u16string&, const std::u16string& key) override {
    // Reading a key that was not stored creates it with an empty value, so a missing preference
    // reads as empty. The application id is ignored.
    return stored[key];
  }
  void setPreferenceValue(const std::u16string&, const std::u16string& key,
                          const std::u16string& value) override {
    calls.push_back(u"store:" + key + u"=" + value);
    stored[key] = value;
  }
  std::u16string publicCloudName() override { return u"Public"; }
  // Keeps the public cloud out, so the only clouds are those a test lists.
  bool isPublicCloudAllowed() override { return false; }

  bool isSignedIn() override { return signedIn; }
  bool isWaitingForUpdateActiveCloudCompleted() override { return waiting; }
  void answerRequester(const std::u16string& name, const std::u16string& data,
                       const std::u16string& targetId,
                       const std::u16string& targetVersion) override {
    answers.push_back({name, data, targetId, targetVersion});
  }

  bool isTrayNotificationEnabled() override { return trayEnabled; }
  CloudSwitchTexts cloudSwitchTexts() override {
    // The marker appears twice on purpose: replacing only the first one would leave the second
    // visible in the message.
    return {u"Switched", u"Now on @#<cloudName>@#, not @#<cloudName>@#?"};
  }
  void showTrayNotification(TrayNotificationData record) override {
    calls.push_back(u"tray");
    trays.push_back(std::move(record));
  }

  bool uiRunning = true;
  bool signedIn = true;
  bool waiting = false;
  bool trayEnabled = true;
  std::map<std::u16string, std::u16string> stored;
  std::vector<std::u16string> calls;
  std::vector<std::u16string> broadcasts;
  std::vector<Answer> answers;
  std::vector<TrayNotificationData> trays;
};

class ActiveCloudRequestsTest : public ::testing::Test {
 protected:
  ActiveCloudRequestsTest()
      : clouds(around, fh.manager.hostCallbacks()),
        requests(clouds, around, fh.manager.hostCallbacks()) {
    requests.registerMessages(fh.manager.handlers());
    // The empty owner makes a shared pointer that refers to the fixture's member without ever
    // deleting it. That holds because the member is declared before the objects that use it and so
    // is destroyed after them.
    const std::shared_ptr<Surroundings> shared(std::shared_ptr<void>(), &around);
    requests.bindContext(shared);
    requests.bindNotices(shared);
  }
  // The user's clouds as the feature data lists them; with two or more and no stored choice the
  // model asks for the dialog, which the test forgets.
  void haveClouds(const std::u16string& json) {
    // The JSON is pasted in unescaped, so it must not contain markup characters. A failed
    // assertion here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(clouds.parseCloudFeatureData(u"<plq-response><payload>" + json +
                                             u"</payload></plq-response>"));
    clouds.updateClouds(false, true);
    // Loading the clouds causes calls of its own. Answers and tray records are not emptied here,
    // so a test that repeats has to clear them itself.
    around.calls.clear();
    around.broadcasts.clear();
  }
  // Dispatches the message as if it came from the given source and returns what the handler
  // reported, where a status that is set takes precedence over the text. An empty source id stands
  // for a sender that cannot be answered.
  std::u16string deliver(const std::u16string& name, const std::u16string& data,
                         const std::u16string& sourceId = u"HomePanel_BL") {
    Message message;
    message.name = name;
    message.data = data;
    message.sourceId = sourceId;
    message.sourceVersion = u"3.1";
    HandlerResult result;
    EXPECT_TRUE(fh.manager.dispatchMessage(name, data, result, message));
    return result.status ? result.status : result.text;
  }
  // Compares whole lines, so the expected text must be complete; a part of a line does not match.
  bool logged(const std::u16string& line) const {
    for (const auto& entry : fh.host.logs()) {
      if (entry.line == line) return true;
    }
    return false;
  }

  // The order of these members matters: the model is built from the fake and the frame manager,
  // and the requests from the model, while destruction runs the other way round.
  FeatureHost fh;
  Surroundings around;
  CloudModel clouds;
  ActiveCloudRequests requests;
};

// Walks through the order of decisions: sign-in is checked first, then whether a switch is in
// flight, then whether there is an active cloud. In each case exactly one answer is sent.
TEST_F(ActiveCloudRequestsTest, TheActiveCloudIsAnsweredOnceToTheRequester) {
  struct Case {
    const char* name;
    bool signedIn;
    bool waiting;
    std::u16string active;      // chosen before the request; empty for none
    std::u16string announced;   // a broadcast that went out before, naming this cloud
    std::u16string errorCode;   // empty for a success answer
    std::u16string answeredId;  // the success answer's activeCloud
  } cases[] = {
      {"not signed in wins over no cloud", false, false, u"", u"", u"Err_SignInPending", u""},
      {"not signed in with a cloud", false, false, u"a", u"", u"Err_SignInPending", u""},
      {"signed in without a cloud", true, false, u"", u"", u"Err_NoCloudAvailable", u""},
      {"an earlier broadcast does not count", true, false, u"a", u"b", u"", u"a"},
      {"a switch in flight names its cloud", true, true, u"a", u"b", u"", u"b"},
      {"a switch without a pending cloud", true, true, u"a", u"", u"", u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both resets are needed between cases, because setting an active cloud also stores its id,
    // and the next loading of clouds would restore it.
    clouds.clearCloudsAndActiveCloud();
    around.stored.clear();
    haveClouds(kTwoClouds);
    // Without this step two clouds are listed but none is active, and that is what the no-cloud
    // error reports.
    if (!c.active.empty()) clouds.setActiveCloud(c.active, u"");
    // Leaves the announced id behind as the pending cloud. With a active and b announced, the
    // answer is b while an update is awaited and a otherwise; an empty pending id falls back to a.
    clouds.broadcastActiveCloud(c.announced, false);
    around.signedIn = c.signedIn;
    around.waiting = c.waiting;
    around.answers.clear();

    EXPECT_EQ(deliver(kRequestName, u"<request><requestid>r-1</requestid></request>"), u"Success");
    ASSERT_EQ(around.answers.size(), 1u);
    const Answer& answer = around.answers[0];
    EXPECT_EQ(answer.name, u"any.app.GetActiveCloudResponse");
    EXPECT_EQ(answer.targetId, u"HomePanel_BL");
    EXPECT_EQ(answer.targetVersion, u"3.1");
    const auto parsed = parsePayload(answer.data);
    EXPECT_EQ(parsed.rootName, u"response");
    // Stops the test before the rows are indexed if the answer is too short.
    ASSERT_GE(parsed.rows.size(), 3u);
    EXPECT_EQ(parsed.rows[0], (std::pair<std::u16string, std::u16string>{
                                  u"type", u"any.app.GetActiveCloudResponse"}));
    EXPECT_EQ(parsed.rows[1], (std::pair<std::u16string, std::u16string>{u"requestid", u"r-1"}));
    if (!c.errorCode.empty()) {
      EXPECT_EQ(parsed.rows[2].first, u"error");
      EXPECT_EQ(testing::attributesAt(answer.data, u"/response/error")[u"code"], c.errorCode);
    } else {
      EXPECT_EQ(parsed.rows[2],
                (std::pair<std::u16string, std::u16string>{u"clouds", kTwoCloudsBase64}));
      XMLTextMap attributes = testing::attributesAt(answer.data, u"/response/clouds");
      EXPECT_EQ(attributes[u"activeCloud"], c.answeredId);
      EXPECT_EQ(attributes[u"trueCloudCount"], u"2");
    }
  }
}

// No clouds are loaded here, so once the user is signed in the second request runs into the
// missing cloud, and both error texts are covered.
TEST_F(ActiveCloudRequestsTest, TheErrorAnswersCarryTheirDescriptions) {
  around.signedIn = false;
  deliver(kRequestName, u"<request/>");
  around.signedIn = true;
  deliver(kRequestName, u"<request><requestid>&lt;x&amp;y&gt;</requestid></request>");
  ASSERT_EQ(around.answers.size(), 2u);
  // A request without an id is answered with an empty one.
  EXPECT_EQ(parsePayload(around.answers[0].data).rows[1],
            (std::pair<std::u16string, std::u16string>{u"requestid", u""}));
  EXPECT_EQ(testing::attributesAt(around.answers[0].data, u"/response/error")[u"desc"],
            u"User is not Signed In");
  // The requester's id travels back as text, whatever it holds.
  EXPECT_EQ(parsePayload(around.answers[1].data).rows[1].second, u"<x&y>");
  EXPECT_EQ(testing::attributesAt(around.answers[1].data, u"/response/error")[u"desc"],
            u"Cloud Data is currently un-available");
}

TEST_F(ActiveCloudRequestsTest, RequestsThatCannotBeAnsweredGetNone) {
  haveClouds(kTwoClouds);
  // With a signed-in user and an active cloud nothing else stands in the way of an answer, so its
  // absence comes from the broken XML or the empty source id alone.
  clouds.setActiveCloud(u"a", u"A");
  EXPECT_EQ(deliver(kRequestName, u"<request><requestid>"), u"Success");
  EXPECT_TRUE(logged(u"Invalid Request XML"));
  // Nobody to answer: the user's cloud data is not handed to whoever reads an unaddressed reply.
  EXPECT_EQ(deliver(kRequestName, u"<request/>", u""), u"Success");
  // Success was returned for both requests, so a requester cannot tell from the delivery result
  // that no answer will follow.
  EXPECT_TRUE(around.answers.empty());
  EXPECT_TRUE(logged(u"Inside GetActiveCloudRequest"));
  EXPECT_TRUE(logged(u"Handling GetActiveCloudRequest"));
}

TEST_F(ActiveCloudRequestsTest, AChangeRequestAsksTheUserOnlyWhenThereIsAChoice) {
  // With a single cloud there is nothing to choose between, and the request ends without a dialog
  // or a window.
  haveClouds(u"[{\"id\":\"a\",\"name\":\"A\"}]");
  EXPECT_EQ(deliver(kChangeName, u"<request/>"), u"Success");
  EXPECT_TRUE(around.calls.empty());

  haveClouds(kTwoClouds);
  // The XML is checked even though this request's content is not needed: a broken document stops
  // it although two clouds are there.
  EXPECT_EQ(deliver(kChangeName, u"<request"), u"Success");
  EXPECT_TRUE(logged(u"Invalid Request XML"));
  EXPECT_TRUE(around.calls.empty());

  EXPECT_EQ(deliver(kChangeName, u"<request/>"), u"Success");
  // The dialog goes to the UI before the container window is brought forward. The value true marks
  // a change, unlike the dialog the model shows when no choice exists yet.
  EXPECT_EQ(around.calls,
            (std::vector<std::u16string>{
                u"ui:ShowChooseCloudDialog:<isChangeCloudDialog>true</isChangeCloudDialog>",
                u"containerWindow"}));
  EXPECT_FALSE(clouds.chooseCloudPending());
  EXPECT_TRUE(around.answers.empty());
}

TEST_F(ActiveCloudRequestsTest, AChangeTheUiMissedIsAskedAgainWhenItStarts) {
  haveClouds(kTwoClouds);
  clouds.setActiveCloud(u"a", u"A");
  // Makes sendToUI return false, which is what turns the request into a pending one.
  around.uiRunning = false;
  deliver(kChangeName, u"<request/>");
  EXPECT_TRUE(clouds.chooseCloudPending());
  // The failed attempt is recorded as well, so it is cleared before the repeated one is compared.
  around.calls.clear();
  around.uiRunning = true;
  // What the controller runs when the UI has started.
  EXPECT_TRUE(clouds.showChooseCloudDialogIfNeeded());
  EXPECT_EQ(around.calls,
            (std::vector<std::u16string>{
                u"ui:ShowChooseCloudDialog:<isChangeCloudDialog>true</isChangeCloudDialog>",
                u"containerWindow"}));
  // A later change request that reaches the UI clears the pending dialog.
  around.uiRunning = false;
  deliver(kChangeName, u"<request/>");
  around.uiRunning = true;
  deliver(kChangeName, u"<request/>");
  // The first of the two requests set the mark again and the second, which reached the UI, removed
  // it. Otherwise the dialog would come up once more at the next start.
  EXPECT_FALSE(clouds.chooseCloudPending());
}

TEST_F(ActiveCloudRequestsTest, TheChoiceIsStoredAnnouncedAndConfirmed) {
  haveClouds(kTwoClouds);
  clouds.setActiveCloud(u"a", u"A");
  around.calls.clear();
  // Only the id is passed in; the name that gets stored and shown is looked up in the cloud list.
  ASSERT_TRUE(requests.chooseActiveCloud(u"b"));
  // The choice is stored before it is announced, and the tray confirmation comes last.
  EXPECT_EQ(around.calls, (std::vector<std::u16string>{
                              u"store:activeCloudId=b", u"store:activeCloudName=Say \"hi\"",
                              u"broadcast:any.hubc.app.UpdateActiveCloud", u"tray"}));
  EXPECT_EQ(clouds.getActiveCloudId(ActiveCloudCheck::kAsStored), u"b");
  EXPECT_EQ(testing::attributesAt(around.broadcasts[0], u"/message/clouds")[u"activeCloud"], u"b");
  ASSERT_EQ(around.trays.size(), 1u);
  const TrayNotificationData& tray = around.trays[0];
  EXPECT_EQ(tray.iconType, kTrayIconInfo);
  EXPECT_EQ(tray.title, u"Switched");
  // Every marker takes the name, quotation marks inside it left as they are.
  EXPECT_EQ(tray.message, u"Now on \"Say \"hi\"\", not \"Say \"hi\"\"?");
  EXPECT_EQ(tray.context, u"");
  EXPECT_EQ(tray.onActionMessage, u"TYEPrivateTrayNotificationClicked");
  EXPECT_TRUE(tray.contextHasLocalizationInfo);
}

// An id outside the user's list is refused before anything is stored, announced or shown, and the
// earlier choice stays active.
TEST_F(ActiveCloudRequestsTest, AChoiceOfACloudTheUserDoesNotHaveChangesNothing) {
  haveClouds(kTwoClouds);
  clouds.setActiveCloud(u"a", u"A");
  around.calls.clear();
  for (const std::u16string id : {u"", u"c", u"00000000-0000-0000-0000-000000000000"}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(id));
    EXPECT_FALSE(requests.chooseActiveCloud(id));
  }
  EXPECT_TRUE(around.calls.empty());
  EXPECT_EQ(clouds.getActiveCloudId(ActiveCloudCheck::kAsStored), u"a");
}

TEST_F(ActiveCloudRequestsTest, TheSwitchNotificationFollowsTheStoredTraySwitch) {
  haveClouds(kTwoClouds);
  clouds.setActiveCloud(u"a", u"A");
  around.trayEnabled = false;
  // The id matches the active cloud, so the switch alone keeps the notification back.
  requests.sendSwitchCloudNotification(u"a");
  EXPECT_TRUE(around.trays.empty());

  around.trayEnabled = true;
  // Here a is still active. Unlike chooseActiveCloud, this call does not stop at a mismatch and
  // does not change the active cloud.
  requests.sendSwitchCloudNotification(u"b");
  EXPECT_TRUE(
      logged(u"sendSwitchCloudNotification: Input ActiveCloudID doesn't match with the current "
             u"ActiveCloudID"));
  // The mismatch is logged, and the notification names the cloud it was given.
  ASSERT_EQ(around.trays.size(), 1u);
  EXPECT_EQ(around.trays[0].message, u"Now on \"Say \"hi\"\", not \"Say \"hi\"\"?");
}

}  // namespace
}  // namespace filespanel
