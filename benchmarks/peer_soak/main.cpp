// The full-size soak of hostile peers: a signed-in panel whose public cloud syncs receives a
// million deliveries (by default) of the engine's and other products' messages, naming fresh cloud
// ids, now and then one of 32,000 units, or the public cloud with random words, and reports the
// resident set before and after, the longest delivery and what the panel keeps per cloud.
//
//   filespanel_peer_soak [deliveries] [seed]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_controller.h"
#include "hostile_peer.h"

int main(int argc, char** argv) {
  using namespace filespanel;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: filespanel_peer_soak [deliveries] [seed]\n"
        "  delivers a hostile peer's messages to a signed-in panel (a million by default, seed 1)\n"
        "  and prints the resident set before and after and the longest delivery\n");
    return 0;
  }
  const uint64_t deliveries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  filespanel::testing::PanelFeaturesProbe f = bench::readyController().features();
  f.session.markSignInComplete();  // the first grant runs the sign-in tasks without waiting
  f.lifecycle.setAuthorized(true);
  f.jobs.setJobState(kPublicCloudIdentifier, kJobOn);

  testing::HostilePeer peer(seed, kPublicCloudIdentifier);
  const testing::SoakFigures figures = testing::soak(peer, deliveries);
  const double longestMs = std::chrono::duration<double, std::milli>(figures.longest).count();
  std::printf("deliveries            %llu\n", static_cast<unsigned long long>(figures.deliveries));
  std::printf("resident before       %zu kB\n", figures.rssBeforeKb);
  std::printf("resident after        %zu kB\n", figures.rssAfterKb);
  std::printf("growth                %lld kB\n", static_cast<long long>(figures.rssAfterKb) -
                                                     static_cast<long long>(figures.rssBeforeKb));
  std::printf("longest delivery      %.3f ms\n", longestMs);
  std::printf("clouds with a record  %zu\n", f.syncStates.cloudIds().size());
  return 0;
}
