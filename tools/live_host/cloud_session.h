// What a person does to start a session with private clouds, and where its folders are: the
// container signs the user in with the private-cloud feature and the clouds' data, the panel UI
// answers the choose-cloud dialog ("UpdateCloudsInfo") with the public cloud active and synced
// (a cloud's job makes it the active cloud, so the private clouds stay off until the person
// picks one), and the engine's jobs tell where a cloud's sync folder and cloud folder lie. Used
// by the demo session and the scripted scenario.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "live_host.h"

namespace filespanel::livehost {

constexpr const char16_t* kPublicCloudId = u"00000000-0000-0000-0000-000000000000";

struct CloudFolders {
  std::u16string id;
  std::u16string name;
  std::filesystem::path syncFolder;   // the job's local folder; empty while the cloud has none
  std::filesystem::path cloudFolder;  // the stand-in engine's folder for the cloud's files
};

// Signs `user` in with `privateClouds`, answers the choose-cloud dialog and waits until the
// engine was asked for the public cloud's job. False, with what was missing, when that did not
// happen within `timeout`.
bool signInWithClouds(LiveHost& host, const std::u16string& user,
                      const std::vector<PrivateCloud>& privateClouds,
                      std::chrono::milliseconds timeout, std::string& error);

// The public cloud and then `privateClouds`, with their folders as the engine's newest jobs
// name them.
std::vector<CloudFolders> cloudFolders(LiveHost& host,
                                       const std::vector<PrivateCloud>& privateClouds);

// The demo's start: the panel UI starts, the container shows the panel and signs `user` in with
// two private clouds; prints where the folders are. False when the sign-in did not get there.
bool startDemoSession(LiveHost& host, const std::u16string& user, std::ostream& out);

// "Public cloud: sync folder ... <-> cloud folder ...", one line a cloud.
std::string describeFolders(const std::vector<CloudFolders>& clouds);

}  // namespace filespanel::livehost
