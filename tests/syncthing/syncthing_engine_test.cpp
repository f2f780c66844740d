// The Syncthing engine on its own: how it runs its daemons (loopback only, nothing reported or
// discovered, ended with the engine), and what it answers when no daemon will start and when a
// request names a path or cloud it must refuse.
#include "syncthing_engine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "log_format.h"
#include "temp_home.h"

namespace filespanel::syncthing {
namespace {

namespace fs = std::filesystem;
using standin::fromUtf8;
using standin::toDisplayUtf8;

constexpr const char16_t* kCloud = u"00000000-0000-0000-0000-000000000000";

// The processes whose command line names `text`.
std::vector<std::string> processesNaming(const std::string& text) {
  // Reads the command line of each entry in /proc, where the arguments are separated by NUL bytes.
  // The search runs across those bytes, so `text` has to lie within one argument to be found. It
  // may be just the start of that argument: "--home=<state>" also finds a daemon whose home is
  // "<state>/device".
  std::vector<std::string> found;
  std::error_code ec;
  // With `ec` an unreadable /proc gives an empty list instead of an exception. Entries that are
  // not processes have no cmdline inside them, so the stream does not open and `line` stays empty.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line;
    try {
      line.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
      // The process ended between the open and the read (ESRCH): it names nothing any more.
      continue;
    }
    // The folder's name is the process id as text, which the restart test turns into a number for
    // kill().
    if (line.find(text) != std::string::npos) found.push_back(entry.path().filename().string());
  }
  return found;
}

// `fields` goes into the message as raw XML, so the caller must pass well-formed elements. The
// request id is the same for every request, which is why answers are told apart by their name.
standin::OutgoingMessage request(const std::u16string& name, const std::u16string& fields) {
  standin::OutgoingMessage m;
  m.targetId = u"DRFW";
  m.name = name;
  m.data = u"<message><type>" + name + u"</type><requestid>r</requestid>" + fields + u"</message>";
  return m;
}

// The status of the newest answer of that type.
std::u16string statusOf(const std::vector<standin::IncomingMessage>& messages,
                        const std::u16string& name) {
  // Later messages overwrite earlier ones, so the last match wins. "(no answer)" remains when
  // nothing matched, which differs from an answer without a status element: that reads as empty
  // text.
  std::u16string status = u"(no answer)";
  for (const auto& m : messages) {
    if (m.name != name) continue;
    pugi::xml_document doc;
    doc.load_string(toDisplayUtf8(m.data).c_str());
    status = fromUtf8(doc.child("message").child("status").text().get());
  }
  return status;
}

class SyncthingEngineTest : public ::testing::Test {
 protected:
  // Keeps the engine's state under the temporary home. The log callback holds `this`, so an engine
  // made from these options must end before the fixture does; the tests keep their engines as
  // locals.
  SyncthingEngineOptions options() {
    SyncthingEngineOptions o;
    o.stateFolder = home.path() / "engine";
    o.daemonStartTimeout = std::chrono::seconds(10);
    o.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      logged.push_back(line);
    };
    return o;
  }
  bool loggedText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : logged) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Sends one request and returns the status of its answer: "sync.in.request.job.create" is looked
  // up as "sync.out.response.job.create". The prefix is cut by length without a check, so `name`
  // must begin with it. Messages are taken once, without waiting, so the answer has to be there
  // when answer() returns.
  std::u16string ask(SyncthingEngine& engine, const std::u16string& name,
                     const std::u16string& fields) {
    engine.answer(request(name, fields));
    std::u16string response = name;
    response.replace(0, std::u16string(u"sync.in.request.").size(), u"sync.out.response.");
    return statusOf(engine.takeMessages(), response);
  }

  testing::TempHome home;
  // Guards `logged`, so that the engine may log from another thread while a test searches the
  // lines.
  std::mutex mutex;
  std::vector<std::string> logged;
};

TEST_F(SyncthingEngineTest, DaemonsRunOnLoopbackWithNothingDiscoveredOrReportedAndEndWithIt) {
  const fs::path state = home.path() / "engine";
  {
    // The inner block ends the engine before the last check, which looks for daemons left behind.
    SyncthingEngine engine(options());
    ASSERT_TRUE(engine.waitUntilReady(std::chrono::seconds(90)));
    std::string keys;
    for (const char* device : {"device", "cloud-device"}) {
      SCOPED_TRACE(device);
      pugi::xml_document config;
      ASSERT_TRUE(config.load_file((state / device / "config.xml").c_str()));
      const pugi::xml_node options = config.child("configuration").child("options");
      // The values are compared as text, and a missing element reads as empty. Each setting must
      // therefore be written out in the file; leaving it to Syncthing's default fails the test.
      for (const char* off : {"globalAnnounceEnabled", "localAnnounceEnabled", "relaysEnabled",
                              "natEnabled", "crashReportingEnabled", "startBrowser"}) {
        EXPECT_STREQ(options.child(off).text().get(), "false") << off;
      }
      // In Syncthing's configuration -1 means usage reporting was declined, as opposed to not yet
      // decided, and an upgrade interval of 0 turns automatic upgrades off.
      EXPECT_STREQ(options.child("urAccepted").text().get(), "-1");
      EXPECT_STREQ(options.child("autoUpgradeIntervalH").text().get(), "0");
      EXPECT_EQ(std::string(options.child("listenAddress").text().get()).rfind("tcp://127.0.0.1:"),
                0u);
      const pugi::xml_node gui = config.child("configuration").child("gui");
      EXPECT_EQ(std::string(gui.child("address").text().get()).rfind("127.0.0.1:"), 0u);
      const std::string key = gui.child("apikey").text().get();
      EXPECT_GE(key.size(), 32u);
      EXPECT_NE(keys, key);  // each daemon has a key of its own
      // Holds the key of the device before, so the comparison above tells something from the
      // second device on.
      keys = key;
      // The path of "device" is not part of the path of "cloud-device", so each search counts the
      // processes of one home.
      EXPECT_EQ(processesNaming("--home=" + (state / device).string()).size(), 1u);
    }
    // Nothing went to the user's own Syncthing home.
    EXPECT_FALSE(fs::exists(home.path() / ".config/syncthing"));
    EXPECT_FALSE(fs::exists(home.path() / ".local/state/syncthing"));
  }
  // The state folder is the common start of both homes, so this one search covers both daemons.
  EXPECT_TRUE(processesNaming("--home=" + state.string()).empty());
}

TEST_F(SyncthingEngineTest, WithoutADaemonRequestsAreStillAnsweredAndBadPathsRefused) {
  // No syncthing on the PATH: the daemon cannot start, which is logged and retried, and the jobs
  // wait offline.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  fs::create_directories(home.path() / "empty-bin");
  // setenv changes the whole test process, so the old value was copied first and is put back once
  // the engine has ended.
  setenv("PATH", (home.path() / "empty-bin").c_str(), 1);
  const fs::path local = home.path() / "Sync";
  fs::create_directories(local);
  const std::u16string localText = fromUtf8(local.string());
  {
    SyncthingEngine engine(options());
    EXPECT_EQ(ask(engine, u"sync.in.request.observer.create", u"<filteruserid>ada</filteruserid>"),
              u"success");
    // This job has to exist before the table below, whose first two cases conflict with its
    // folder.
    EXPECT_EQ(ask(engine, u"sync.in.request.job.create",
                  u"<cloudid>" + std::u16string(kCloud) + u"</cloudid><userid>ada</userid>" +
                      u"<localpath>" + localText + u"</localpath>"),
              u"success");
    // Each row differs from an acceptable request in one respect. The last one, for example, names
    // a folder outside both the job and the engine's state, so the cloud id alone is the reason to
    // refuse it.
    const struct {
      const char* name;
      std::u16string cloud, path;
      std::u16string status;
    } refused[] = {
        {"the same folder again", u"other", localText, u"local_path_conflict"},
        {"a folder inside the job's", u"other", localText + u"/inner", u"local_path_conflict"},
        {"the engine's own state", u"other", fromUtf8((home.path() / "engine/x").string()),
         u"local_path_conflict"},
        {"a relative path", u"other", u"Sync", u"failure"},
        {"a cloud id that leaves its folder", u"../x", fromUtf8((home.path() / "y").string()),
         u"failure"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(ask(engine, u"sync.in.request.job.create",
                    u"<cloudid>" + c.cloud + u"</cloudid><localpath>" + c.path + u"</localpath>"),
                c.status);
    }
    // The text begins with the cloud's own folder, but the three ".." climb from files past the
    // cloud id and clouds, so it resolves to engine/secret. A check of the prefix alone would let
    // it through.
    const std::u16string outside = u"file://" + fromUtf8((home.path() / "engine/clouds").string()) +
                                   u"/" + kCloud + u"/files/../../../secret";
    EXPECT_EQ(ask(engine, u"sync.in.request.job.getpath",
                  u"<cloudid>" + std::u16string(kCloud) + u"</cloudid><url>" + outside + u"</url>"),
              u"does_not_exist");
    EXPECT_EQ(ask(engine, u"sync.in.request.job.enable",
                  u"<cloudid>" + std::u16string(kCloud) + u"</cloudid>"),
              u"success");
    // The offline status is a notification that comes in its own time, not the answer to a
    // request, so it is polled for up to a limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool offline = false;
    while (!offline && std::chrono::steady_clock::now() < deadline) {
      for (const auto& m : engine.takeMessages()) {
        offline = offline ||
                  (m.name == u"sync.out.notify.job.status" &&
                   m.data.find(u"<minorstate>connectivity</minorstate>") != std::u16string::npos);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(offline);
    EXPECT_TRUE(loggedText("did not start"));
  }
  setenv("PATH", path.c_str(), 1);
  // The job was kept: an engine started again on the same state knows it.
  SyncthingEngine again(options());
  // No job is created on this engine, so success can come only from what the first one stored.
  EXPECT_EQ(ask(again, u"sync.in.request.job.getstatus",
                u"<cloudid>" + std::u16string(kCloud) + u"</cloudid>"),
            u"success");
}

TEST_F(SyncthingEngineTest, ADaemonThatAnswersGarbageIsEndedAndTheJobsWaitOffline) {
  // A "syncthing" that makes a home and then serves its API with text that is not JSON (its
  // command line keeps the home, so that it can be looked for afterwards).
  const fs::path bin = home.path() / "garbage-bin";
  fs::create_directories(bin);
  // The script takes the home from its second argument for "generate". For "serve" it picks out
  // the GUI address and passes it to Python first, followed by the original arguments, which keeps
  // --home= visible in /proc. With exec the server replaces the shell and keeps its process id.
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is run.
  std::ofstream(bin / "syncthing")
      << "#!/bin/sh\n"
         "case \"$1\" in\n"
         "generate) home=${2#--home=}; mkdir -p \"$home\";\n"
         "  printf '<configuration><options/><gui/></configuration>' > \"$home/config.xml\" ;;\n"
         "serve) for a in \"$@\"; do case \"$a\" in --gui-address=*) addr=${a#--gui-address=};; "
         "esac; done\n"
         "  exec python3 -c '\n"
         "import http.server, sys\n"
         "host, port = sys.argv[1].rsplit(\":\", 1)\n"
         "class Garbage(http.server.BaseHTTPRequestHandler):\n"
         "    def do_GET(self):\n"
         "        self.send_response(200); self.end_headers(); self.wfile.write(b\"{not json\")\n"
         "    do_POST = do_GET\n"
         "    def log_message(self, *args): pass\n"
         "http.server.HTTPServer((host, int(port)), Garbage).serve_forever()' \"$addr\" \"$@\" ;;\n"
         "esac\n";
  fs::permissions(bin / "syncthing", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  const fs::path local = home.path() / "Sync";
  fs::create_directories(local);
  SyncthingEngineOptions o = options();
  // No reply will ever be valid, so a short timeout keeps the wait for each start brief.
  o.daemonStartTimeout = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  {
    SyncthingEngine engine(o);
    EXPECT_EQ(ask(engine, u"sync.in.request.job.create",
                  u"<cloudid>" + std::u16string(kCloud) + u"</cloudid><localpath>" +
                      fromUtf8(local.string()) + u"</localpath>"),
              u"success");
    EXPECT_EQ(ask(engine, u"sync.in.request.observer.create", u""), u"success");
    EXPECT_EQ(ask(engine, u"sync.in.request.job.enable",
                  u"<cloudid>" + std::u16string(kCloud) + u"</cloudid>"),
              u"success");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool offline = false;
    while (!offline && std::chrono::steady_clock::now() < deadline) {
      for (const auto& m : engine.takeMessages()) {
        offline = offline ||
                  m.data.find(u"<minorstate>connectivity</minorstate>") != std::u16string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(offline);
    // Another log text than in the test without a daemon: here the process does start, but its API
    // is of no use.
    EXPECT_TRUE(loggedText("did not come up"));
  }
  setenv("PATH", path.c_str(), 1);
  // Ended, as every daemon the engine started, and in bounded time.
  EXPECT_TRUE(processesNaming("--home=" + (home.path() / "engine").string()).empty());
  // The clock started before the engine was built and is read after its end. With up to 60 seconds
  // spent polling, about 30 remain for starting and ending.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(90));
}

TEST_F(SyncthingEngineTest, ADaemonThatDiesIsStartedAgainAndTheJobSyncsOn) {
  const fs::path local = home.path() / "Sync";
  fs::create_directories(local);
  SyncthingEngine engine(options());
  ASSERT_EQ(ask(engine, u"sync.in.request.job.create",
                u"<cloudid>" + std::u16string(kCloud) + u"</cloudid><localpath>" +
                    fromUtf8(local.string()) + u"</localpath>"),
            u"success");
  ASSERT_EQ(ask(engine, u"sync.in.request.job.enable",
                u"<cloudid>" + std::u16string(kCloud) + u"</cloudid>"),
            u"success");
  ASSERT_TRUE(engine.waitUntilReady(std::chrono::seconds(90)));
  const std::string device = "--home=" + (home.path() / "engine/device").string();
  const std::vector<std::string> before = processesNaming(device);
  // Exactly one match is required because its id is killed next.
  ASSERT_EQ(before.size(), 1u);
  // SIGKILL cannot be caught, so the daemon has no chance to shut down in order.
  ASSERT_EQ(::kill(std::stoi(before[0]), SIGKILL), 0);

  const fs::path file = engine.cloudFolder(kCloud) / "after.txt";
  std::ofstream(local / "after.txt") << "written after the daemon died\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // Opens the file anew on every call. A missing or half-written file gives a different text, so
  // the loop simply goes on.
  auto text = [&] {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  while (text() != "written after the daemon died\n" &&
         std::chrono::steady_clock::now() < deadline) {
    engine.takeMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Checked again because the loop also ends at the deadline.
  EXPECT_EQ(text(), "written after the daemon died\n");
  EXPECT_TRUE(loggedText("ended; starting it again"));
  const std::vector<std::string> after = processesNaming(device);
  // One process with a new id shows that the daemon was replaced and not started twice.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], before[0]);
}

}  // namespace
}  // namespace filespanel::syncthing
