/*
 * Drives a live host through sign-in and reports which folders each cloud uses. Progress is read
 * from the host's event log: the sign-in waits there for the dialog request and then for the
 * engine's job request, and the same job requests later supply the sync folders. startDemoSession
 * strings these steps together for a person at the console.
 */
#include "cloud_session.h"

#include <map>
#include <thread>

#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

using Clock = std::chrono::steady_clock;

// The newest job request's local folder for each cloud, from the engine's traffic.
std::map<std::u16string, std::filesystem::path> jobFolders(const EventLog& events) {
  // Reads the whole log from its start, so a later request for the same cloud overwrites the
  // earlier folder. Requests that do not parse or name no cloud are passed over.
  std::map<std::u16string, std::filesystem::path> folders;
  for (const HostEvent& e : events.since(0)) {
    if (e.category != "engine" || e.name != u"sync.in.request.job.create") continue;
    pugi::xml_document doc;
    if (!parseXml(e.data, doc)) continue;
    const std::u16string cloud = textAt(doc, "/message/cloudid");
    if (!cloud.empty()) folders[cloud] = standin::toDisplayUtf8(textAt(doc, "/message/localpath"));
  }
  return folders;
}

}  // namespace

bool signInWithClouds(LiveHost& host, const std::u16string& user,
                      const std::vector<PrivateCloud>& privateClouds,
                      std::chrono::milliseconds timeout, std::string& error) {
  // Taken before signIn, so a dialog request that arrives while signIn is still running is not
  // missed by the wait below.
  const uint64_t before = host.events().lastSequence();
  host.signIn(user, privateClouds);
  if (!privateClouds.empty()) {
    // With more than one cloud and none chosen yet, the panel asks the user to choose.
    auto dialog = host.events().waitFor(
        before,
        [](const HostEvent& e) { return e.category == "ui" && e.name == u"ShowChooseCloudDialog"; },
        timeout);
    if (!dialog) {
      error = "the panel UI was not asked to show the choose-cloud dialog";
      return false;
    }
    // Answers the dialog in the user's place: the public cloud is active with sync on, and the
    // private ones are sent with sync off.
    std::u16string clouds = u"<clouds><cloud id=\"" + std::u16string(kPublicCloudId) +
                            u"\" name=\"Tessary\" syncPreference=\"on\" activeCloud=\"true\"/>";
    for (const PrivateCloud& cloud : privateClouds) {
      // Ids and names land inside quoted attributes, so a quote or "&" in a name must be escaped
      // to keep the document well formed.
      clouds += u"<cloud id=\"" + escapeXml(cloud.id) + u"\" name=\"" + escapeXml(cloud.name) +
                u"\" syncPreference=\"off\" activeCloud=\"false\"/>";
    }
    host.ui().send(u"UpdateCloudsInfo", clouds + u"</clouds>");
  }
  // The second wait gets a full timeout of its own, so with private clouds a timeout of 30 seconds
  // can add up to about 60.
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Checks for an entry, not for a folder path, and looks at the whole log, so a public-cloud
    // job requested earlier counts as well.
    if (jobFolders(host.events()).count(kPublicCloudId) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "the engine was not asked for the public cloud's job";
  return false;
}

std::vector<CloudFolders> cloudFolders(LiveHost& host,
                                       const std::vector<PrivateCloud>& privateClouds) {
  // The public cloud comes first, then the private ones in the order given.
  std::vector<CloudFolders> clouds{{kPublicCloudId, u"Public cloud", {}, {}}};
  for (const PrivateCloud& cloud : privateClouds) clouds.push_back({cloud.id, cloud.name, {}, {}});
  const auto jobs = jobFolders(host.events());
  for (CloudFolders& cloud : clouds) {
    auto job = jobs.find(cloud.id);
    // A cloud without a job request keeps an empty sync folder, which describeFolders prints as
    // sync being off.
    if (job != jobs.end()) cloud.syncFolder = job->second;
    cloud.cloudFolder = host.engine().cloudFolder(cloud.id);
  }
  return clouds;
}

bool startDemoSession(LiveHost& host, const std::u16string& user, std::ostream& out) {
  // The message below speaks of two private clouds in fixed words, so it must change together with
  // this list.
  const std::vector<PrivateCloud> clouds = privateCloudsNamed({u"Research", u"Studio"});
  // The UI has to run before the sign-in, because signInWithClouds waits for a message to it and
  // answers through it.
  host.ui().start(false);
  host.setPanelShown(true);
  std::string error;
  if (!signInWithClouds(host, user, clouds, std::chrono::seconds(30), error)) {
    out << "the sign-in did not finish: " << error << std::endl;
    return false;
  }
  out << "signed in " << standin::toDisplayUtf8(user)
      << " with the public cloud and two private clouds; the public cloud is active and its "
         "sync folder is kept in step with its cloud folder:\n"
      << describeFolders(cloudFolders(host, clouds))
      << "drop a file into either of the public cloud's folders and watch it arrive at the other "
         "side; type \"help\" for the commands"
      << std::endl;
  return true;
}

std::string describeFolders(const std::vector<CloudFolders>& clouds) {
  std::string text;
  for (const CloudFolders& cloud : clouds) {
    text +=
        "  " + standin::toDisplayUtf8(cloud.name) + ":\n    sync folder  " +
        (cloud.syncFolder.empty() ? std::string("(sync off: no job)") : cloud.syncFolder.string()) +
        "\n    cloud folder " + cloud.cloudFolder.string() + "\n";
  }
  return text;
}

}  // namespace filespanel::livehost
