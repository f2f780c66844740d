// The model-based run's own machinery: its steps come from the seed alone, and a sequence of file
// steps on both sides passes through the live host with every check made.
#include "model_run.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "live_host_fixture.h"

namespace filespanel::livehost {
namespace {

// Compares kind, file and tag of each pair. The sizes are compared first, which keeps b[i] in
// range in the loop.
bool sameSteps(const std::vector<Step>& a, const std::vector<Step>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].file != b[i].file || a[i].tag != b[i].tag) return false;
  }
  return true;
}

TEST(ModelRunSteps, TheSeedAloneGivesTheStepsAndAShorterRunIsTheirBeginning) {
  const std::vector<Step> steps = generateSteps(7, 2000);
  EXPECT_TRUE(sameSteps(steps, generateSteps(7, 2000)));
  // The first 40 of 2000 steps must equal a run of 40, so the requested length may not influence
  // what the generator draws.
  EXPECT_TRUE(
      sameSteps(std::vector<Step>(steps.begin(), steps.begin() + 40), generateSteps(7, 40)));
  EXPECT_FALSE(sameSteps(steps, generateSteps(8, 2000)));
  std::set<StepKind> kinds;
  for (const Step& s : steps) kinds.insert(s.kind);
  // This count relies on the kinds being numbered from zero without gaps and kStartSync being the
  // highest. A kind placed after it needs this line changed, and a kind that 2000 steps never draw
  // fails here.
  EXPECT_EQ(kinds.size(), static_cast<size_t>(StepKind::kStartSync) + 1);
}

TEST(ModelRunSteps, APrintedSequenceReadsBackAsTheSameSteps) {
  const std::vector<Step> steps = generateSteps(11, 300);
  // The round trip covers file and tag too, since sameSteps compares all three fields.
  const auto read = decode(encode(steps));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(sameSteps(*read, steps));
  // The short form leaves out what a step does not need: two of these steps have no number, and
  // write-local has only its file.
  const auto short_form = decode("offline,write-local:3,sign-out-in");
  ASSERT_TRUE(short_form.has_value());
  ASSERT_EQ(short_form->size(), 3u);
  EXPECT_EQ((*short_form)[1].kind, StepKind::kWriteLocal);
  EXPECT_EQ((*short_form)[1].file, 3);
  // One unknown name makes the whole text invalid; the valid step before it is not returned alone.
  EXPECT_FALSE(decode("offline,no-such-step").has_value());
}

class ModelRunTest : public LiveHostTest {
 protected:
  // Takes only the paths of the plug-in and its resources from the host options. The run gets its
  // own work folder inside the test's temporary home, apart from the state folder named there.
  ModelRunOptions runOptions() const {
    ModelRunOptions o;
    const LiveHostOptions host = options();
    o.libraryPath = host.libraryPath;
    o.appletDirectory = host.appletDirectory;
    o.localConfigPath = host.localConfigPath;
    o.workFolder = home.path() / "runs";
    return o;
  }
};

TEST_F(ModelRunTest, FileStepsOnBothSidesPassEveryCheck) {
  const ModelRunOptions o = runOptions();
  // The steps cross sides on the same file: file 0 is written locally and renamed in the cloud,
  // file 1 is written in the cloud, then changed and removed locally.
  const std::vector<Step> steps = {{StepKind::kWriteLocal, 0, 11},  {StepKind::kWriteCloud, 1, 12},
                                   {StepKind::kChangeLocal, 1, 13}, {StepKind::kRenameCloud, 0, 0},
                                   {StepKind::kRemoveLocal, 1, 14}, {StepKind::kWriteCloud, 2, 15}};
  std::ostringstream out;
  const ModelRunResult result = runSteps(steps, o, &out);
  EXPECT_TRUE(result.passed) << result.check << ": " << result.expected << "\n" << out.str();
  // Equal to the length of the list, so the run did not end early.
  EXPECT_EQ(result.stepsRun, 6);
  EXPECT_NE(out.str().find("FA_STATE_SYNCED"), std::string::npos) << out.str();
}

// Transfers caught in the middle are checked against the engine's counts: the run passes and
// shows the syncing view with them, also for a user who turned sync on with the panel's button.
TEST_F(ModelRunTest, HeldTransfersShowTheEnginesCounts) {
  const ModelRunOptions o = runOptions();
  // The order matters: another user's cloud can start with sync off, so kStartSync comes between
  // the sign-in and the second held transfer.
  const std::vector<Step> steps = {{StepKind::kHeldTransfer, 3, 6},
                                   {StepKind::kSignInOther, 0, 0},
                                   {StepKind::kStartSync, 0, 0},
                                   {StepKind::kHeldTransfer, 0, 1}};
  std::ostringstream out;
  const ModelRunResult result = runSteps(steps, o, &out);
  EXPECT_TRUE(result.passed) << result.check << ": " << result.expected << "\n" << out.str();
  EXPECT_EQ(result.stepsRun, 4);
  // A pass alone would not show that a transfer was seen midway, so the printed output must also
  // hold the syncing view and both counts, including the singular for a total of one.
  EXPECT_NE(out.str().find("view FA_STATE_SYNCING, status \"Syncing\""), std::string::npos);
  EXPECT_NE(out.str().find("status bar \"Syncing 2 of 3 files\""), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("status bar \"Syncing 0 of 1 file\""), std::string::npos) << out.str();
}

}  // namespace
}  // namespace filespanel::livehost
