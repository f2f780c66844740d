// The stand-in sync engine against the plug-in: the panel's job requests are answered with the
// engine's responses, and a status from the enabled job reaches the UI's "UPDATE_VIEW".
#include "engine_peer.h"

#include <gtest/gtest.h>

#include "../controller/view_fixture.h"

namespace filespanel {
namespace {

class EnginePeerTest : public ViewTest {
 protected:
  // Routes the plug-in's sends to the stand-in engine first, then delivers what it queued, as the
  // stand-in host does after each message.
  void connect() {
    host.setResponder([this](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      standin::OutgoingMessage out;
      out.kind = m.kind, out.targetId = m.targetId, out.name = m.name, out.data = m.data;
      return engine.answer(out);
    });
  }
  void deliverQueued() {
    for (int round = 0; round < 50; ++round) {
      std::vector<standin::IncomingMessage> queued = engine.takeMessages();
      if (queued.empty()) return;
      for (const auto& m : queued) {
        testing::Delivery d;
        d.kind = m.kind, d.sourceId = m.sourceId, d.name = m.name, d.data = m.data;
        delivered.push_back(m.name);
        answers.push_back(host.deliver(d).text);
      }
    }
  }
  standin::EnginePeer engine;
  std::vector<std::u16string> delivered, answers;
};

TEST_F(EnginePeerTest, JobCreatedEnabledAndSyncedUpToTheView) {
  showing();
  connect();
  lifecycle().jobManager().setProfile({u"e", u"user-1", u""});
  ASSERT_TRUE(lifecycle().startJobCreation(kPublicCloudIdentifier, CreatedJob::kSyncing, u""));
  deliverQueued();
  // The create answer enables the job; the enabled job reports its quota and a finished sync;
  // the quota refreshes that follow are answered too.
  ASSERT_GE(delivered.size(), 4u);
  EXPECT_EQ(
      std::vector<std::u16string>(delivered.begin(), delivered.begin() + 4),
      (std::vector<std::u16string>{u"sync.out.response.job.create", u"sync.out.response.job.enable",
                                   u"sync.out.notify.job.quota", u"sync.out.notify.job.status"}));
  for (const auto& a : answers) EXPECT_EQ(a, u"Success");
  EXPECT_EQ(jobs().jobState(kPublicCloudIdentifier), u"on");
  const CloudSyncState s = syncStates().get(kPublicCloudIdentifier);
  EXPECT_EQ(s.viewState, FA_STATE_SYNCED);
  EXPECT_EQ(s.totalSpace, standin::EnginePeer::kTotalBytes);
  auto sent = views();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(valueOf(sent.back().data, u"//currentViewState"), u"FA_STATE_SYNCED");
  EXPECT_EQ(valueOf(sent.back().data, u"//percentage"), u"25");
}

TEST_F(EnginePeerTest, DestroyOfAnUnknownJobAndObserverRegistration) {
  showing();
  connect();
  lifecycle().awaitingDestroyAnswer();
  lifecycle().jobManager().destroyJob(u"nope", u"r-1");
  lifecycle().registerObserver();
  deliverQueued();
  EXPECT_TRUE(lifecycle().flags().isAwaitedResponseReceived);  // "does_not_exist" counts
  EXPECT_EQ(lifecycle().observerId(), u"observer-1");
}

}  // namespace
}  // namespace filespanel
