// Other products' requests through processMessage, with the sync engine's answers delivered as
// the engine sends them: a set request waits for its cloud's enable and is answered once.
#include "job_operations_fixture.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;
constexpr const char16_t* kSetStatusAnswer = u"qvnproduct.files.setFilesSyncStatusResponse";

// Requests enter as commands of another product and engine answers as commands of the engine. Both
// meet in the real files service, which holds a set request until the engine has answered for its
// cloud.
class FilesServiceRoad : public JobOperationsTest {
 protected:
  void SetUp() override {
    JobOperationsTest::SetUp();
    // The recording ports stand in for the unbuilt subsystems only; the files service is real.
    features().syncLinks.filesService.bind(borrowed<FilesServiceEvents>(features().filesService));
    // Signs in, launches the engine and then clears the recorded messages, so the counts in the
    // tests start from zero.
    operational();
  }
  // The sender id and version matter: the answer is addressed back to the same pair.
  std::u16string fromProduct(const std::u16string& name, const std::u16string& data) {
    return deliverCommand(u"HomePanel_BL", name, data, u"2.0");
  }
  std::u16string fromEngine(const std::u16string& name, const std::u16string& data) {
    return deliverCommand(u"DRFW", name, data);
  }
  static std::u16string turnOn(const std::u16string& requestId) {
    return u"<request><request-id>" + requestId +
           u"</request-id><sync>on</sync><cloud-id>00000000-0000-0000-0000-000000000000"
           u"</cloud-id></request>";
  }
};

TEST_F(FilesServiceRoad, ATurnOnIsAnsweredWhenTheEngineEnablesItsCloud) {
  // An existing paused job makes the turn-on go out as an enable; without a job it would be a
  // create, as in the next test.
  jobs().setJobState(kPublic, kJobPaused);
  preferences().setSyncPreference(kPublic, u"off");
  // This Success only acknowledges the delivery. The real answer is a separate message, still
  // missing two lines below.
  EXPECT_EQ(fromProduct(u"hubc.files.setFilesSyncStatusRequest", turnOn(u"r1")), u"Success");
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
  EXPECT_TRUE(host.sentNamed(kSetStatusAnswer).empty());
  // Other products hear the changed list at once.
  const auto lists = host.sentNamed(u"qvnproduct.files.updateCloudsList");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(valueOf(lists[0].data,
                    u"/message/clouds/cloud[id='" + std::u16string(kPublic) + u"']/syncPref"),
            u"on");

  fromEngine(u"sync.out.response.job.enable",
             u"<message><type>sync.out.response.job.enable</type><status>success</status>"
             u"<cloudid>00000000-0000-0000-0000-000000000000</cloudid></message>");
  const auto answers = host.sentNamed(kSetStatusAnswer);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].targetId, u"HomePanel_BL");
  EXPECT_EQ(answers[0].targetVersion, u"2.0");
  // All rows are compared, so an added error row or a changed order would fail here too.
  EXPECT_EQ(testing::parsePayload(answers[0].data).rows,
            (testing::Outline{{u"request-id", u"r1"}, {u"status", u"success"}, {u"sync", u"on"}}));
  // A second answer of the engine has no request left to answer.
  fromEngine(u"sync.out.response.job.enable",
             u"<message><type>sync.out.response.job.enable</type><status>success</status>"
             u"<cloudid>00000000-0000-0000-0000-000000000000</cloudid></message>");
  // The host still holds the first answer, so a count of one means the repeat added nothing.
  EXPECT_EQ(host.sentNamed(kSetStatusAnswer).size(), 1u);
}

TEST_F(FilesServiceRoad, ACreateTheEngineRefusesAnswersTheWaitingRequest) {
  preferences().setSyncPreference(kPublic, u"off");
  fromProduct(u"hubc.files.setFilesSyncStatusRequest", turnOn(u"r1"));
  ASSERT_EQ(toEngine(u"sync.in.request.job.create").size(), 1u);
  EXPECT_TRUE(host.sentNamed(kSetStatusAnswer).empty());
  // The request id x is not the product's r1, so the waiting request is found without it.
  fromEngine(u"sync.out.response.job.create",
             u"<message><requestid>x</requestid><status>too_many_jobs</status>"
             u"<cloudid>00000000-0000-0000-0000-000000000000</cloudid></message>");
  const auto answers = host.sentNamed(kSetStatusAnswer);
  ASSERT_EQ(answers.size(), 1u);
  // The engine's own word, too_many_jobs, is not handed on as the status; the product gets failure
  // with a general error id.
  EXPECT_EQ(valueOf(answers[0].data, u"/response/status"), u"failure");
  EXPECT_EQ(valueOf(answers[0].data, u"/response/error/id"), u"DriftwellError");
}

TEST_F(FilesServiceRoad, AfterSignOutEveryRequestIsAnsweredSignInPending) {
  host.deliver(u"SignedOut", u"");
  // Drops whatever the sign-out itself sent, so the three messages counted below are the three
  // answers.
  host.clear();
  for (const char16_t* name :
       {u"hubc.files.getFilesSyncStatusRequest", u"hubc.files.setFilesSyncStatusRequest",
        u"hubc.files.getCloudsListRequest"}) {
    // The same turn-on body serves the two get requests as well, since the sign-in state decides
    // the answer.
    EXPECT_EQ(fromProduct(name, turnOn(u"r1")), u"Success");
  }
  ASSERT_EQ(host.sent().size(), 3u);
  for (const auto& m : host.sent()) {
    // The r1 that was sent does not come back, so a product cannot match this answer by its
    // request id.
    EXPECT_EQ(valueOf(m.data, u"/response/request-id"), u"");
    EXPECT_EQ(valueOf(m.data, u"/response/error/id"), u"SignInPending");
  }
  EXPECT_FALSE(host.hasLogContaining(u"is not defined"));
}

}  // namespace
}  // namespace filespanel
