// A scaled-down soak of hostile deliveries (fresh cloud ids, long ones, random words) into a
// signed-in panel with one cloud and its job: nothing a peer names is kept, no delivery holds its
// thread, and, outside the sanitizer builds whose allocators keep freed memory, the resident set
// stays put. The full-size run is benchmarks/peer_soak.cpp.
#include <gtest/gtest.h>

#include <chrono>

#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "hostile_peer.h"
#include "panel_features_probe.h"
#include "recording_host.h"
#include "temp_home.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FILESPANEL_SOAK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FILESPANEL_SOAK_SANITIZED 1
#endif

namespace filespanel {
namespace {

constexpr uint64_t kDeliveries = 10000;
// More long ids than in the full soak, so that records kept for them would show in the figures.
constexpr uint64_t kLongIdEvery = 9;
constexpr uint64_t kSeed = 20261224;
constexpr const char16_t* kKnown = u"p1";

// A host that answers nothing and keeps nothing, so that what grows is the plug-in's.
const char16_t* answerNothing(const HostMessage*, ReleaseStringFn* release) {
  *release = nullptr;
  return nullptr;
}

class HostilePeerSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    startFreshController();
    host_.sendMessage = &answerNothing;
    const std::u16string line = testing::commandLine();
    ASSERT_EQ(initialize(line.c_str(), &host_), 1);
    testing::PanelFeaturesProbe f = features();
    f.session.privateCloudFeatureReported(true);
    ASSERT_TRUE(f.clouds.parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Work\"}]</payload></plq-response>"));
    f.clouds.updateClouds(true, true);
    f.session.userSignedIn();
    f.session.engineLaunched();
    f.session.markSignInComplete();  // the first grant runs the sign-in tasks without waiting
    f.lifecycle.setAuthorized(true);
    f.preferences.setSyncPreference(kKnown, u"on");
    f.jobs.setJobState(kKnown, kJobOn);
  }
  testing::PanelFeaturesProbe features() { return getController().features(); }

  testing::TempHome home_;
  HostInterface host_{};
};

TEST_F(HostilePeerSoak, StrayIdsAndWordsKeepNothingAndHoldNoThread) {
  testing::HostilePeer peer(kSeed, kKnown, kLongIdEvery);
  const testing::SoakFigures figures = testing::soak(peer, kDeliveries);
  EXPECT_LT(figures.longest, std::chrono::milliseconds(1500));
#ifndef FILESPANEL_SOAK_SANITIZED
  // Each stray record would cost at least its id: the long ones alone are 64 kB each.
  EXPECT_LT(figures.rssAfterKb, figures.rssBeforeKb + 8 * 1024)
      << figures.rssBeforeKb << " kB before, " << figures.rssAfterKb << " kB after";
#endif

  testing::PanelFeaturesProbe f = features();
  size_t kept = 0;
  for (const std::u16string& id : f.syncStates.cloudIds()) {
    kept += id != kKnown && id != kPublicCloudIdentifier;
  }
  EXPECT_EQ(kept, 0u) << "sync records of clouds nobody knows";
  // The same peer again names the same clouds: none of them left a record anywhere.
  testing::HostilePeer again(kSeed, kKnown, kLongIdEvery);
  size_t strays = 0;
  for (uint64_t i = 0; i < kDeliveries + testing::HostilePeer::kinds(); ++i) {
    again.next();
    const std::u16string& id = again.lastCloudId();
    if (id == kKnown) continue;
    ++strays;
    ASSERT_FALSE(f.preferences.hasCloudPreference(id)) << i;
    ASSERT_EQ(f.clouds.cloudJobState(id), 0) << i;
    ASSERT_FALSE(f.jobs.hasJobOrRequest(id)) << i;
    for (const char16_t* kind : {kFailedConnectivity, kFailedUnauthorized, kFailedGeneric}) {
      ASSERT_FALSE(f.jobs.isFailedEnable(kind, id)) << i;
    }
    ASSERT_TRUE(f.fileOperations.pending(id).empty()) << i;
  }
  EXPECT_GT(strays, kDeliveries / 2);
  const std::u16string active = f.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  EXPECT_TRUE(active.empty() || active == kKnown || active == kPublicCloudIdentifier);
  EXPECT_EQ(f.statusIntake.queuedClouds(), 0u);
}

}  // namespace
}  // namespace filespanel
