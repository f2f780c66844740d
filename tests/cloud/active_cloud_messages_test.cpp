// The active-cloud requests through the exported functions: the requests of other products
// arriving through the command centre, the dialog and window requests, and the cloud-switch
// notification through the tray extension, as the controller wires them.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "../controller/controller_fixture.h"
#include "../preferencespage/stored_values.h"

namespace filespanel {
namespace {

using testing::parsePayload;

// Plays another product that sends its requests through the host, then checks what the recording
// host saw going out. Preferences are answered from one set of stored values, and two clouds, p1
// and p2, are loaded before each test, so a test only adds sign-in, an active cloud or a running
// UI. The handler's direct reply and the answer message are separate: the first is returned by the
// delivery, the second is found in the host's record. The last test does the same from several
// threads at once.
class ActiveCloudMessagesTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    host.setResponder([this](const testing::RecordedMessage& m) { return stored.answer(m); });
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"One\"},{\"id\":\"p2\",\"name\":"
        u"\"Two\"}]</payload></plq-response>"));
    // The first argument leaves the public cloud out, which is why the answers count 2 clouds and
    // not 3. The clear that follows drops the messages this preparation caused, so tests count
    // only their own.
    cloudModel().updateClouds(false, true);
    host.clear();
  }
  testing::DeliveryReply request(const std::u16string& name, const std::u16string& data) {
    testing::Delivery delivery;
    delivery.kind = u"CmdCtr";
    delivery.name = name;
    delivery.data = data;
    // The answers are addressed to the id and version given here, and the tests compare against
    // them.
    delivery.sourceId = u"HomePanel_BL";
    delivery.sourceVersion = u"2.0";
    return host.deliver(delivery);
  }

  testing::StoredValues stored;
};

// The same request is sent before sign-in and again with p2 active. Both deliveries return
// Success, since that only tells that the request was taken; the error or the clouds travel in the
// answer message.
TEST_F(ActiveCloudMessagesTest, AnotherProductIsAnsweredThroughTheCommandCentre) {
  const std::u16string ask = u"<request><requestid>r-7</requestid></request>";
  EXPECT_EQ(request(u"hubc.app.GetActiveCloudRequest", ask).text, u"Success");
  signInAndLaunch();
  cloudModel().setActiveCloud(u"p2", u"Two");
  EXPECT_EQ(request(u"hubc.app.GetActiveCloudRequest", ask).text, u"Success");

  const auto answers = host.sentNamed(u"any.app.GetActiveCloudResponse");
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.kind, u"CmdCtr");
    EXPECT_EQ(answer.targetId, u"HomePanel_BL");
    EXPECT_EQ(answer.targetVersion, u"2.0");
    EXPECT_EQ(answer.targetInstanceId, u"");
    EXPECT_EQ(answer.sourceId, u"FilesPanel_BL");
  }
  // The record keeps the order of sending, so index 0 is the answer from before sign-in and index
  // 1 the one that carries the clouds.
  EXPECT_EQ(testing::attributesAt(answers[0].data, u"/response/error")[u"code"],
            u"Err_SignInPending");
  XMLTextMap clouds = testing::attributesAt(answers[1].data, u"/response/clouds");
  EXPECT_EQ(clouds[u"activeCloud"], u"p2");
  EXPECT_EQ(clouds[u"trueCloudCount"], u"2");
}

TEST_F(ActiveCloudMessagesTest, AChangeRequestStartsTheUiAndBringsTheWindowForward) {
  EXPECT_EQ(request(u"hubc.app.ChangeActiveCloudRequest", u"<request/>").text, u"Success");
  // The UI is not running yet, so the dialog cannot be shown. A launch is requested, the container
  // window is brought up and the choice stays pending.
  EXPECT_EQ(host.sentNamed(u"LaunchUIIfNotRunning").size(), 1u);
  const auto windows = host.sentNamed(u"ShowContainerWindow");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].targetId, u"K7Container_BL");
  EXPECT_EQ(windows[0].targetVersion, u"2.5");
  EXPECT_EQ(windows[0].data, u"");
  EXPECT_TRUE(cloudModel().chooseCloudPending());
  EXPECT_TRUE(host.sentNamed(u"any.app.GetActiveCloudResponse").empty());

  // With the UI running, the same request reaches the dialog directly and the pending mark is
  // cleared.
  ui().setInitialized(true);
  host.clear();
  request(u"hubc.app.ChangeActiveCloudRequest", u"<request/>");
  const auto dialogs = host.sentNamed(u"ShowChooseCloudDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(dialogs[0].flag1, 1);
  EXPECT_EQ(valueOf(dialogs[0].data, u"/isChangeCloudDialog"), u"true");
  EXPECT_FALSE(cloudModel().chooseCloudPending());
}

// Two switches decide on the notification, the stored one and the one in memory, and both must be
// on. Storing and announcing the choice depend on neither, so those checks hold in each case.
TEST_F(ActiveCloudMessagesTest, TheChoiceIsConfirmedInTheTrayWhenTheUserAllowsIt) {
  struct Case {
    const char* name;
    std::u16string storedSwitch;  // as the preferences extension holds it
    bool shownInMemory;           // as the preferences were last loaded
    bool notified;
  } cases[] = {
      {"both on", u"1", true, true},
      {"stored switch off", u"0", true, false},
      {"switched off since loading", u"1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored.set(u"files.general.showTrayNotifications", c.storedSwitch);
    preferences().showTrayNotifications = c.shownInMemory;
    host.clear();
    // From the second case on, p1 is already the active cloud, and choosing it again is still
    // stored and announced.
    ASSERT_TRUE(features().activeCloud.chooseActiveCloud(u"p1"));
    EXPECT_EQ(stored.get(u"activeCloudId"), std::optional<std::u16string>(u"p1"));
    EXPECT_EQ(host.sentNamed(u"any.hubc.app.UpdateActiveCloud").size(), 1u);
    const auto trays = host.sentNamed(u"ShowTrayNotification");
    ASSERT_EQ(trays.size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(trays[0].targetId, u"TrayNotificationManager_CoreExt");
      const auto rows = parsePayload(trays[0].data).rows;
      ASSERT_GE(rows.size(), 3u);
      EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"iconType", u"info"}));
      EXPECT_EQ(rows[1], (std::pair<std::u16string, std::u16string>{
                             u"title", u"$$$/FilesPanel/CloudSwitchTitle"}));
      EXPECT_EQ(rows[2], (std::pair<std::u16string, std::u16string>{
                             u"message", u"$$$/FilesPanel/CloudSwitchSuccess"}));
    }
    // The log line tells which switch stopped the notification: it is expected only in the third
    // case, where the stored switch is on and the one in memory is off.
    EXPECT_EQ(host.hasLogContaining(u"Not showing notification as off from preferences"),
              c.storedSwitch == u"1" && !c.shownInMemory);
  }
}

using ActiveCloudConcurrency = ActiveCloudMessagesTest;

TEST_F(ActiveCloudConcurrency, EachRequestIsAnsweredOnceWithAKnownCloudWhileTheUserSwitches) {
  signInAndLaunch();
  cloudModel().setActiveCloud(u"p1", u"One");
  constexpr int kRequesters = 4;
  constexpr int kRequestsEach = 40;
  // Four requesters and the switching thread make 5 arrivals. No thread passes the latch before
  // all have reached it, so requests and switches overlap.
  std::latch start(kRequesters + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kRequesters; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRequestsEach; ++i) {
        // Builds an id that is unique per thread and round: thread 2 with i = 30 gives "t2-eb", as
        // 30 % 26 is 4 and 30 / 26 is 1. The duplicate check at the end relies on this.
        const std::u16string id = u"t" + std::u16string(1, u'0' + t) + u"-" +
                                  std::u16string(1, u'a' + i % 26) +
                                  std::u16string(1, u'a' + i / 26);
        request(u"hubc.app.GetActiveCloudRequest",
                u"<request><requestid>" + id + u"</requestid></request>");
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kRequestsEach; ++i) {
      // Starts with p2 because p1 is active, so the cloud changes from the first round on.
      features().activeCloud.chooseActiveCloud(i % 2 == 0 ? u"p2" : u"p1");
    }
  });
  // The record is read only after all threads have ended, when no more answers can be added.
  for (std::thread& thread : threads) thread.join();

  // A multiset keeps repeated ids. One lost and one doubled answer would still add up to 160, but
  // then the set built from it would be smaller.
  std::multiset<std::u16string> answered;
  for (const auto& answer : host.sentNamed(u"any.app.GetActiveCloudResponse")) {
    answered.insert(valueOf(answer.data, u"/response/requestid"));
    const std::u16string active =
        testing::attributesAt(answer.data, u"/response/clouds")[u"activeCloud"];
    EXPECT_TRUE(active == u"p1" || active == u"p2") << testing::RecordingHost::utf8(active);
  }
  EXPECT_EQ(answered.size(), static_cast<size_t>(kRequesters * kRequestsEach));
  EXPECT_EQ(std::set<std::u16string>(answered.begin(), answered.end()).size(), answered.size());
}

}  // namespace
}  // namespace filespanel
