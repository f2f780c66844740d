// The scripted session says so loudly when the panel does not get where a step expects: here the
// engine never grants its authorization, so the sign-in tasks never run and no cloud is chosen.
#include "scenario.h"

#include <sstream>

#include "live_host_fixture.h"

namespace filespanel::livehost {
namespace {

using ScenarioTest = LiveHostTest;

TEST_F(ScenarioTest, AStepThatShowsSomethingElseEndsTheSessionWithWhatWasExpectedAndShown) {
  LiveHostOptions o = options();
  o.grantOnSignIn = false;
  auto host = start(o);
  ScenarioOptions played;
  played.workFolder = home.path();
  played.stepTimeout = std::chrono::milliseconds(1500);
  std::ostringstream out;
  EXPECT_EQ(playScenario(*host, played, out), 1);
  const std::string printed = out.str();
  EXPECT_NE(printed.find("SCENARIO FAILED at step 1\n  expected: the choose-cloud dialog answered"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("  shown:    the panel UI was not asked to show the choose-cloud dialog"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("scenario passed"), std::string::npos);
}

}  // namespace
}  // namespace filespanel::livehost
