// The page server's read-only view of the engine's cloud folders: what an address inside a cloud
// shows, every way out of it refused on real folders and links, and "view online" and "view
// archive" in a live host opening addresses that this view answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../livehost/live_host_fixture.h"
#include "cloud_session.h"
#include "web_ui_server.h"

namespace filespanel::webui {
namespace {

namespace fs = std::filesystem;

struct Answer {
  int status = 0;
  std::string body;
};

// One GET of `target` on the loopback server at `port`, as a browser sends it.
Answer get(int port, const std::string& target) {
  Answer answer;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  timeval timeout{5, 0};  // a test that goes wrong fails instead of hanging
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return answer;
  }
  const std::string request = "GET " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
  std::string all;
  char chunk[4096];
  for (ssize_t n; (n = ::recv(socket, chunk, sizeof chunk, 0)) > 0;) {
    all.append(chunk, static_cast<size_t>(n));
  }
  ::close(socket);
  if (all.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(all.c_str() + 9);
  const size_t bodyAt = all.find("\r\n\r\n");
  if (bodyAt != std::string::npos) answer.body = all.substr(bodyAt + 4);
  return answer;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(CloudViewTest, OnlyWhatLiesInsideAKnownCloudIsShownAndOnlyWithTheToken) {
  testing::TempHome home;
  livehost::LiveHostOptions options;
  options.stateDirectory = home.path() / "state";
  livehost::LiveHost host(options);
  const std::u16string cloudId = livehost::kPublicCloud;
  const fs::path cloud = host.engine().cloudFolder(cloudId);
  ASSERT_FALSE(cloud.empty());
  write(cloud / "notes.txt", "the notes");
  write(cloud / "Sub Folder" / "deep.txt", "deep");
  write(cloud.parent_path() / "secret.txt", "the secret");  // beside the cloud, not in it
  fs::create_directory_symlink(cloud.parent_path(), cloud / "out");
  fs::create_symlink(cloud.parent_path() / "secret.txt", cloud / "secret-link");
  fs::create_directory_symlink(cloud / "Sub Folder", cloud / "alias");
  const fs::path archive = host.engine().archiveFolder(cloudId);
  write(archive / "removed.txt", "the removed one");
  fs::create_directory_symlink(cloud, archive / "to-cloud");

  WebUiServer server(host, home.path());
  std::string error;
  ASSERT_TRUE(server.start(0, error)) << error;
  const std::string token = "?token=" + server.token();
  const std::string base = "/cloud/" + standin::toDisplayUtf8(cloudId);
  const std::string archived = "/archive/" + standin::toDisplayUtf8(cloudId);
  const struct {
    std::string target;
    int status;
    std::string shows;  // a text the answer holds
  } cases[] = {
      {base + "/" + token, 200, "notes.txt"},
      {base + token, 200, "Sub Folder/"},
      {base + "/notes.txt" + token, 200, "the notes"},
      {base + "/Sub%20Folder/deep.txt" + token, 200, "deep"},
      {base + "/Sub%20Folder/" + token, 200, "deep.txt"},
      {base + "/alias/deep.txt" + token, 200, "deep"},  // a link that stays inside
      {base + "/../secret.txt" + token, 404, ""},
      {base + "/%2E%2E/secret.txt" + token, 404, ""},
      {base + "/%2e%2e%2fsecret.txt" + token, 404, ""},
      {base + "/Sub%20Folder/../notes.txt" + token, 404, ""},
      {base + "/out/secret.txt" + token, 404, ""},
      {base + "/secret-link" + token, 404, ""},
      {base + "//etc/passwd" + token, 404, ""},
      {base + "/%2Fetc%2Fpasswd" + token, 404, ""},
      {base + "/notes.txt%00.html" + token, 404, ""},
      {base + "/missing.txt" + token, 404, ""},
      {"/cloud/99999999-0000-0000-0000-000000000000/" + token, 404, ""},
      {"/cloud/..%2F..%2Fstate/" + token, 404, ""},
      {"/cloud/" + token, 404, ""},
      {base + "/notes.txt", 403, ""},
      {base + "/notes.txt?token=" + std::string(64, '0'), 403, ""},
      // The archive is a place of its own, with the same guards.
      {archived + "/" + token, 200, "removed.txt"},
      {archived + "/removed.txt" + token, 200, "the removed one"},
      {base + "/removed.txt" + token, 404, ""},
      {archived + "/notes.txt" + token, 404, ""},
      {archived + "/to-cloud/notes.txt" + token, 404, ""},
      {archived + "/%2E%2E/secret.txt" + token, 404, ""},
      {"/archive/..%2Ffiles/" + token, 404, ""},
      {archived + "/removed.txt", 403, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = get(server.port(), c.target);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.body.find(c.shows), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("the secret"), std::string::npos);
  }
  // The listing's links carry the token and lead to what they name.
  const Answer listing = get(server.port(), base + "/" + token);
  EXPECT_NE(listing.body.find("href=\"" + base + "/Sub%20Folder?token=" + server.token() + "\""),
            std::string::npos)
      << listing.body;
  const Answer archiveListing = get(server.port(), archived + "/" + token);
  EXPECT_NE(archiveListing.body.find("href=\"" + archived + "/removed.txt?token=" + server.token() +
                                     "\""),
            std::string::npos)
      << archiveListing.body;
  server.stop();
  EXPECT_TRUE(host.engine().cloudView().origin.empty());
}

class ViewOnlineTest : public livehost::LiveHostTest {
 protected:
  void SetUp() override {
    // The plug-in hands the address to the desktop's opener: here a script that records it.
    const fs::path script = home.path() / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened().string() << ".part'"
                          << " && mv '" << opened().string() << ".part' '" << opened().string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("FILESPANEL_OPENER", script.c_str(), 1);
  }
  void TearDown() override { unsetenv("FILESPANEL_OPENER"); }

 public:
  fs::path opened() const { return home.path() / "opened.txt"; }
  std::string waitForOpened() const {
    for (int i = 0; i < 200 && !fs::exists(opened()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(opened());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Signs in with the page server running, has the panel UI ask for `action` of the public cloud,
// and answers what the page server shows at the address the desktop's opener was given.
Answer openedOnThePage(ViewOnlineTest& test, livehost::LiveHost& host, WebUiServer& server,
                       const std::u16string& action, const std::string& section) {
  host.ui().send(u"HandleMessagesFromUI", u"<xmldata><action>" + action + u"</action><cloudID>" +
                                              std::u16string(livehost::kPublicCloud) +
                                              u"</cloudID></xmldata>");
  EXPECT_TRUE(host.waitIdle(livehost::kSettle));
  const std::string url = test.waitForOpened();
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  if (url.rfind(origin + section, 0) != 0) {
    ADD_FAILURE() << "opened " << url;
    return {};
  }
  return get(server.port(), url.substr(origin.size()));
}

TEST_F(ViewOnlineTest, ViewOnlineAndViewArchiveOpenTheirListingsOnThePageServer) {
  auto host = start();
  WebUiServer server(*host, home.path());
  std::string error;
  ASSERT_TRUE(server.start(0, error)) << error;
  host->signIn(u"ada");
  ASSERT_TRUE(host->waitIdle(livehost::kSettle));
  host->ui().start(false);
  ASSERT_TRUE(host->waitIdle(livehost::kSettle));

  const Answer online =
      openedOnThePage(*this, *host, server, u"handleTYWebSiteButtonClick", "/cloud/");
  EXPECT_EQ(online.status, 200);
  const fs::path cloud = host->engine().cloudFolder(livehost::kPublicCloud);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(cloud)) {
    names.push_back(entry.path().filename().string());
    EXPECT_NE(online.body.find(">" + names.back()), std::string::npos) << online.body;
  }
  ASSERT_FALSE(names.empty());  // the new cloud's welcome file at least

  // A file removed in the sync folder goes to the archive, where "view archive" shows it.
  const auto folders = livehost::cloudFolders(*host, {});
  ASSERT_FALSE(folders.empty());
  ASSERT_TRUE(fs::remove(folders[0].syncFolder / names[0]));
  ASSERT_TRUE(host->engine().syncNow());
  ASSERT_TRUE(host->waitIdle(livehost::kSettle));
  fs::remove(opened());
  const Answer archive =
      openedOnThePage(*this, *host, server, u"handleViewArchiveLinkClick", "/archive/");
  EXPECT_EQ(archive.status, 200);
  EXPECT_NE(archive.body.find(">" + names[0]), std::string::npos) << archive.body;
  host->stop();
}

}  // namespace
}  // namespace filespanel::webui
