// The live host delivers on several threads at once and may deliver the engine's answers from
// inside the send that caused them: neither may deadlock the plug-in, and a delivery that waits
// for another message must not keep that message from being delivered.
#include <thread>
#include <vector>

#include "live_host_fixture.h"

namespace filespanel::livehost {
namespace {

using LiveHostConcurrencyTest = LiveHostTest;

TEST_F(LiveHostConcurrencyTest, ManyDeliveriesAtOnceWhileAGrantWaitsForTheSignInToEnd) {
  LiveHostOptions o = options();
  o.threads = 2;  // the pool must grow past its start while deliveries wait
  auto host = start(o);
  ASSERT_TRUE(host->waitIdle(kSettle));

  // The engine's grant arrives before the container has finished the sign-in: it is remembered
  // and its delivery ends at once; the sign-in tasks wait for "SignInComplete".
  host->container().setProfile(
      u"<profileData><Email>ada@example.test</Email><UserID>ada</UserID>"
      u"<AccountType>type1</AccountType></profileData>");
  host->container().notify(u"UserContextData",
                           u"<feature-response><feature-entry "
                           u"id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" state=\"ON\"/>"
                           u"</feature-response>");
  host->engineSend(u"sync.out.response.auth.grant",
                   u"<message><status>success</status><bucketid>b</bucketid></message>");
  ASSERT_TRUE(host->events()
                  .waitFor(
                      0,
                      [](const HostEvent& e) {
                        return e.category == "delivery" && e.name == u"UserContextData";
                      },
                      kSettle)
                  .has_value());

  // Meanwhile four threads send at once: other products' requests, the engine's notifications
  // and the container's questions. All are answered while the grant still waits.
  constexpr int kThreads = 4, kEach = 15;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&host, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::u16string id = u"t" + standin::fromUtf8(std::to_string(t * kEach + i));
        host->productSend(u"HomePanel_BL", u"hubc.files.getFilesSyncStatusRequest",
                          u"<request><request-id>" + id + u"</request-id></request>");
        host->engineSend(u"sync.out.notify.job.status",
                         u"<message><cloudid>00000000-0000-0000-0000-000000000000</cloudid>"
                         u"<majorstate>idle</majorstate><minorstate>complete</minorstate>"
                         u"</message>");
        host->container().notify(u"canSelfUpdate", u"");
      }
    });
  }
  for (std::thread& t : senders) t.join();
  const auto allAnswered = [&] {
    return count(*host, "product", u"qvnproduct.files.getFilesSyncStatusResponse") ==
           size_t{kThreads * kEach};
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!allAnswered() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(allAnswered());
  EXPECT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 0u)
      << "the sign-in tasks did not wait for the end of the sign-in";

  // The sign-in ends: the remembered grant's tasks run and the cloud syncs.
  host->container().notify(u"SignInComplete", u"");
  host->setEngineRunning(true);
  ASSERT_TRUE(host->waitIdle(kSettle));
  EXPECT_EQ(host->events().newest("delivery", u"sync.out.response.auth.grant")->reply, u"Success");
  EXPECT_EQ(syncStatusAsked(*host, u"after"), u"on");
  for (const HostEvent& e : host->events().since(0)) {
    if (e.category == "delivery" && e.name != u"Init") {
      EXPECT_FALSE(e.reply.empty()) << standin::toDisplayUtf8(e.name);
    }
  }
}

TEST_F(LiveHostConcurrencyTest, EngineAnswersDeliveredInsideTheSendDoNotDeadlock) {
  LiveHostOptions o = options();
  o.reentrantEngineAnswers = true;
  auto host = start(o);
  host->signIn(u"ada");
  ASSERT_TRUE(host->waitIdle(kSettle));
  EXPECT_GT(host->reentrantDeliveries(), 0u);
  EXPECT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 1u);
  EXPECT_EQ(syncStatusAsked(*host, u"r-1"), u"on");
}

}  // namespace
}  // namespace filespanel::livehost
