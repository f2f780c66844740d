// One status notification from the sync engine, delivered as the host delivers it, all the way to
// the "UPDATE_VIEW" document the panel UI receives.
#include "view_fixture.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// The extra part goes in after minorstate, inside the message element, so an errors list sits
// beside the two states. With the default empty extra the message holds just the cloud id and the
// states.
std::u16string statusOf(const std::u16string& major, const std::u16string& minor,
                        const std::u16string& extra = u"") {
  return u"<message><cloudid>" + std::u16string(kPublic) + u"</cloudid><majorstate>" + major +
         u"</majorstate><minorstate>" + minor + u"</minorstate>" + extra + u"</message>";
}

TEST_F(ViewTest, StatusNotificationReachesTheViewForEachState) {
  struct Case {
    const char* name;
    std::u16string preference;
    std::u16string message;
    bool online;
    std::u16string viewState, statusText;
    size_t itemErrors;
  } cases[] = {
      {"synced", u"on", statusOf(u"idle", u"complete"), true, u"FA_STATE_SYNCED",
       u"Synced &amp; &lt;up to date&gt;", 0},
      {"syncing", u"on", statusOf(u"syncing", u"transferring"), true, u"FA_STATE_SYNCING",
       u"Syncing", 0},
      {"paused", u"paused", statusOf(u"syncing", u"transferring"), true, u"FA_STATE_SYNC_PAUSED",
       u"Paused", 0},
      {"offline", u"on",
       u"<message><cloudid>" + std::u16string(kPublic) +
           u"</cloudid><status>connectivity</status></message>",
       false, u"FA_STATE_SYNC_ERROR", u"Sync error", 0},
      {"quota limited", u"on", statusOf(u"error", u"disk_full"), true, u"FA_STATE_SYNC_ERROR",
       u"Out of storage", 1},
      {"item errors", u"on",
       statusOf(u"idle", u"item_errors",
                u"<errors><error path=\"/f/a.txt\" type=\"server\" code=\"x\"/>"
                u"<error path=\"/f/b.txt\" type=\"server\" code=\"y\"/></errors>"),
       true, u"FA_STATE_SYNC_ERROR", u"Sync error", 2},
  };
  // All rows run against one controller, so each pass has to undo what the row before it left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showing();
    // Has to come after showing(), which puts the preference back to "on" and IsOnline back to
    // "true"; set earlier, the paused and offline rows would lose their values.
    preferences().setSyncPreference(kPublic, c.preference);
    host.reply(u"", u"IsOnline", c.online ? u"true" : u"false");
    // 250 used of 1000 gives the 25 checked as the percentage for each row.
    setState(kPublic, FA_STATE_UNDEFINED, 250, 1000);
    // The last three rows all end in FA_STATE_SYNC_ERROR with the same quota. Without forgetting
    // the last view, the later ones could count as repeats and send nothing.
    view().records().forgetLastSent(kPublic);
    EXPECT_EQ(host.deliver(u"sync.out.notify.job.status", c.message).text, u"Success");
    auto sent = views();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
    EXPECT_EQ(sent[0].name, u"UPDATE_VIEW");
    EXPECT_EQ(valueOf(sent[0].data, u"/data/viewUpdate/currentViewState"), c.viewState);
    // The localized text has a plain & and <...>; the value read back from the document still
    // carries the entities.
    EXPECT_EQ(valueOf(sent[0].data, u"/data/viewUpdate/statusText"), c.statusText);
    EXPECT_EQ(valueOf(sent[0].data, u"/data/viewUpdate/percentage"), u"25");
    EXPECT_EQ(view().records().itemErrors(kPublic).size(), c.itemErrors);
  }
}

TEST_F(ViewTest, AStatusThatChangesNothingSendsNoView) {
  showing();
  // The error state has to be in place before the delivery, since it is what makes the disabled
  // status count for nothing.
  setState(kPublic, FA_STATE_SYNC_ERROR, 250, 1000);
  // disabled/unconfigured is ignored while the view shows an error.
  host.deliver(u"sync.out.notify.job.status", statusOf(u"disabled", u"unconfigured"));
  EXPECT_TRUE(views().empty());
  // The same synced status twice sends one view.
  setState(kPublic, FA_STATE_UNDEFINED, 250, 1000);
  host.deliver(u"sync.out.notify.job.status", statusOf(u"idle", u"complete"));
  host.deliver(u"sync.out.notify.job.status", statusOf(u"idle", u"complete"));
  // views() counts from the clear in showing(), so this one view also confirms that the disabled
  // status sent none.
  EXPECT_EQ(views().size(), 1u);
}

// A re-entrant host delivers a status the engine pushed meanwhile from inside the quota's status
// question; the answer to that question is then older than the status and is dropped. The
// status must already see the quota's figures, or the synced cloud stays "not synced" with no
// texts until the engine reports again.
TEST_F(ViewTest, AStatusDeliveredInsideTheQuotasStatusQuestionSeesTheQuota) {
  showing();
  std::u16string asked;
  host.setOnSend([&](const testing::RecordedMessage& m) {
    if (m.name != u"sync.in.request.job.getstatus" || !asked.empty()) return;
    asked = valueOf(m.data, u"//requestid");
    host.deliver(u"sync.out.notify.job.status", statusOf(u"idle", u"complete"));
  });
  EXPECT_EQ(host.deliver(u"sync.out.notify.job.quota",
                         u"<message><cloudid>" + std::u16string(kPublic) +
                             u"</cloudid><total>4000</total><used>1000</used></message>")
                .text,
            u"Success");
  host.setOnSend(nullptr);
  ASSERT_FALSE(asked.empty());
  host.deliver(u"sync.out.response.job.getstatus",
               u"<message><requestid>" + asked + u"</requestid><cloudid>" +
                   std::u16string(kPublic) +
                   u"</cloudid><status>success</status><majorstate>idle</majorstate>"
                   u"<minorstate>complete</minorstate></message>");
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_SYNCED);
  auto sent = views();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(valueOf(sent.back().data, u"/data/viewUpdate/currentViewState"), u"FA_STATE_SYNCED");
  EXPECT_EQ(valueOf(sent.back().data, u"/data/viewUpdate/percentage"), u"25");
}

}  // namespace
}  // namespace filespanel
