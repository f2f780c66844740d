/*
 * Runs one syncthing child process and talks to it over HTTP on 127.0.0.1. Starting goes through
 * launch(), which ends an earlier process, makes the home if it has no config.xml, picks ports and
 * a key, writes them to the configuration and then forks; waitUntilReady() must follow, since it
 * learns the device id. get() and send() use the port and key of the latest launch, so the order
 * inside launch() matters. pid_ ties the methods together: it is -1 when no child is held, which
 * makes the REST calls fail at once and stop() do nothing.
 */
#include "syncthing_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace filespanel::syncthing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A free loopback port, found by binding port 0. Another process may take it before the daemon
// does; the daemon then fails to come up and the next start picks again.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The zeroed sin_port asks the kernel to choose, and getsockname() reads the choice back. If
  // either call fails, port stays 0, which launch() takes as an error.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  // Closing gives the port up, so that the daemon can bind it.
  close(fd);
  return port;
}

std::string randomKey() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // sizeof counts the closing NUL, so the last index is 63 - 2 = 61 for the 62 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string key;
  for (int i = 0; i < 40; ++i) key += kAlphabet[pick(device)];
  return key;
}

// Starts `args` (args[0] looked up on PATH) with `extraEnv` added, its output appended to
// `logPath`. The child ends with the thread that started it, and a daemon started as root loses
// the rights to read and write past file permissions, so it sees a file as the owner would.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const fs::path& logPath) {
  // Both pointer lists are built before fork(), because the child may not allocate memory. They
  // point into args and environment, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : extraEnv) {
      // Compares up to and including '=': for STNORESTART=1 that is 12 characters, so an inherited
      // STNORESTART=0 is left out and STNORESTARTX=0 is kept. An extra entry needs its '=':
      // without one, find() + 1 wraps to 0 and everything inherited would match.
      replaced =
          replaced || entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
    }
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Appending lets generate and serve share one log. Close-on-exec drops these descriptors in the
  // child, while the copies dup2() makes on 0, 1 and 2 stay open.
  const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) {
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    // -1 is also what a failed fork() returns, so callers have one value to test.
    return -1;
  }
  const pid_t parent = getpid();
  const bool root = geteuid() == 0;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no signal will come; the changed parent id
    // shows that.
    if (getppid() != parent) _exit(127);
    if (root) {
      // The bounding set limits what root gains at exec, so the drop has to come before execvpe().
      prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached when the exec fails, for example with no syncthing on PATH. _exit() skips the exit
    // handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  close(out);
  close(in);
  return pid;
}

// Waits for `pid` to end, at most `timeout`; true when it did (and was reaped).
bool reaped(pid_t pid, std::chrono::milliseconds timeout, int* status = nullptr) {
  const auto deadline = Clock::now() + timeout;
  int ignored = 0;
  // One check is made even with a zero timeout.
  do {
    const pid_t done = waitpid(pid, status != nullptr ? status : &ignored, WNOHANG);
    // An error, such as a child already reaped, counts as ended and leaves *status untouched.
    if (done == pid || done < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

const std::vector<std::string> kDaemonEnvironment{
    "STNOUPGRADE=1", "STNODEFAULTFOLDER=1", "STNORESTART=1",
    // Runs the daemon itself, without the monitor process that would restart it: we do that.
    "STMONITORED=yes"};

}  // namespace

std::string jsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // No indentation puts the whole value on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::optional<Json::Value> parseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string errors;
  std::istringstream in(text);
  // Success tells that the text was JSON, not of which type; that is left to the caller to check.
  if (!Json::parseFromStream(builder, in, &value, &errors)) return std::nullopt;
  return value;
}

SyncthingDaemon::SyncthingDaemon(fs::path home) : home_(std::move(home)) {}

SyncthingDaemon::~SyncthingDaemon() { stop(); }

// Holds for the present launch: the port is picked anew at the next one, and is 0 before the
// first.
std::string SyncthingDaemon::syncAddress() const {
  return "tcp://127.0.0.1:" + std::to_string(syncPort_);
}

bool SyncthingDaemon::generate(std::string& error) {
  // An existing config.xml means that the home was made earlier; keeping it keeps the device's
  // keys and so its id.
  if (fs::exists(home_ / "config.xml")) return true;
  const pid_t pid =
      spawn({"syncthing", "generate", "--home=" + home_.string(), "--no-default-folder"},
            kDaemonEnvironment, home_ / "syncthing.log");
  int status = 0;
  if (pid < 0) {
    error = "cannot start syncthing";
    return false;
  }
  if (!reaped(pid, std::chrono::seconds(30), &status)) {
    // Killed and then reaped, so that no zombie is left.
    kill(pid, SIGKILL);
    reaped(pid, std::chrono::seconds(5));
    error = "syncthing generate did not end";
    return false;
  }
  // Exit code 127 from spawn()'s child, when the program is not found, ends up here too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(home_ / "config.xml")) {
    error = "syncthing generate failed (is the syncthing package installed?)";
    return false;
  }
  return true;
}

// Edits the generated file instead of writing a new one, so settings not named here are kept.
// Needs both ports and the key to be chosen already.
bool SyncthingDaemon::writeOptions(std::string& error) {
  pugi::xml_document config;
  const fs::path file = home_ / "config.xml";
  if (!config.load_file(file.c_str())) {
    error = "cannot read " + file.string();
    return false;
  }
  pugi::xml_node root = config.child("configuration");
  auto set = [](pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node node = parent.child(name);
    if (!node) node = parent.append_child(name);
    node.text().set(value.c_str());
  };
  pugi::xml_node options = root.child("options");
  if (!options) options = root.append_child("options");
  // listenAddress may occur several times, and set() would change just the first and leave the
  // daemon listening on the others.
  while (options.remove_child("listenAddress")) {
  }
  set(options, "listenAddress", syncAddress());
  for (const char* off :
       {"globalAnnounceEnabled", "localAnnounceEnabled", "relaysEnabled", "natEnabled",
        "crashReportingEnabled", "startBrowser", "restartOnWakeup", "announceLANAddresses"}) {
    set(options, off, "false");
  }
  set(options, "urAccepted", "-1");
  set(options, "autoUpgradeIntervalH", "0");
  // The panel's transfer speeds hold for every connection, a cloud device on the same network or
  // machine too.
  set(options, "limitBandwidthInLan", "true");
  // A cloud device that comes back is dialled again within seconds, not a minute.
  set(options, "reconnectionIntervalS", "1");
  // Our daemons share the machine with the host; they need not run at a lower priority.
  set(options, "setLowPriority", "false");
  pugi::xml_node gui = root.child("gui");
  if (!gui) gui = root.append_child("gui");
  gui.attribute("enabled").set_value("true");
  // get() and send() speak plain HTTP.
  gui.attribute("tls").set_value("false");
  set(gui, "address", "127.0.0.1:" + std::to_string(apiPort_));
  set(gui, "apikey", apiKey_);
  // New folders see a change within about a second.
  pugi::xml_node folderDefaults = root.child("defaults").child("folder");
  if (folderDefaults) folderDefaults.attribute("fsWatcherDelayS").set_value("1");
  // Written beside the old file and renamed over it, so a failed write leaves config.xml whole.
  const fs::path written = home_ / "config.xml.new";
  if (!config.save_file(written.c_str(), "    ")) {
    error = "cannot write " + written.string();
    return false;
  }
  std::error_code ec;
  fs::rename(written, file, ec);
  if (ec) error = "cannot replace " + file.string() + ": " + ec.message();
  return !ec;
}

bool SyncthingDaemon::launch(std::string& error) {
  // Comes first: the shutdown request needs the old port and key, which are replaced below.
  stop();
  std::error_code ec;
  fs::create_directories(home_, ec);
  // The home holds the device's private key and the API key, so it is closed to other users.
  fs::permissions(home_, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (!generate(error)) return false;
  apiPort_ = freeLoopbackPort();
  syncPort_ = freeLoopbackPort();
  apiKey_ = randomKey();
  if (apiPort_ == 0 || syncPort_ == 0) {
    error = "no free loopback port";
    return false;
  }
  // Must precede the spawn, as the daemon reads its configuration when it starts.
  if (!writeOptions(error)) return false;
  const std::string api = "127.0.0.1:" + std::to_string(apiPort_);
  pid_ = spawn({"syncthing", "serve", "--home=" + home_.string(), "--no-browser", "--no-restart",
                "--no-upgrade", "--gui-address=" + api, "--gui-apikey=" + apiKey_},
               kDaemonEnvironment, home_ / "syncthing.log");
  if (pid_ < 0) {
    error = "cannot start syncthing";
    return false;
  }
  return true;
}

bool SyncthingDaemon::waitUntilReady(std::chrono::milliseconds timeout, std::string& error) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Checked on each turn, so a daemon that dies at once is reported without waiting out the
    // timeout.
    if (!alive()) {
      error = "syncthing ended at start (see " + (home_ / "syncthing.log").string() + ")";
      return false;
    }
    // Nothing comes back until the API listens; the short read bound keeps one stuck try from
    // using up the time.
    if (auto status = get("/rest/system/status", std::chrono::seconds(1))) {
      deviceId_ = (*status)["myID"].asString();
      if (!deviceId_.empty()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error = "syncthing's API did not answer in time";
  // A half-started process is not left behind, and launch() can be called again.
  stop();
  return false;
}

// Goes from a request to SIGTERM to SIGKILL, with up to five seconds after each step. The answer
// to the request is ignored, since reaped() tells what counts.
void SyncthingDaemon::stop() {
  if (pid_ <= 0) return;
  if (alive()) {
    send("POST", "/rest/system/shutdown", Json::Value());
    if (!reaped(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGTERM);
      if (!reaped(pid_, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        reaped(pid_, std::chrono::seconds(5));
      }
    }
  }
  pid_ = -1;
}

bool SyncthingDaemon::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  // Once reaped, the number may be given to another process, so it is forgotten before anything
  // can signal it.
  pid_ = -1;
  return false;
}

std::optional<Json::Value> SyncthingDaemon::get(const std::string& path,
                                                std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  httplib::Client client("127.0.0.1", apiPort_);
  client.set_connection_timeout(std::chrono::seconds(2));
  client.set_read_timeout(timeout);
  auto result = client.Get(path.c_str(), {{"X-API-Key", apiKey_}});
  if (!result || result->status != 200) return std::nullopt;
  return parseJson(result->body);
}

bool SyncthingDaemon::send(const std::string& method, const std::string& path,
                           const Json::Value& body) {
  if (pid_ <= 0) return false;
  httplib::Client client("127.0.0.1", apiPort_);
  client.set_connection_timeout(std::chrono::seconds(2));
  client.set_read_timeout(std::chrono::seconds(10));
  const httplib::Headers headers{{"X-API-Key", apiKey_}};
  // A null value becomes an empty body, not the text "null".
  const std::string text = body.isNull() ? std::string() : jsonText(body);
  auto result = [&]() {
    if (method == "PUT") return client.Put(path.c_str(), headers, text, "application/json");
    if (method == "PATCH") return client.Patch(path.c_str(), headers, text, "application/json");
    if (method == "DELETE") return client.Delete(path.c_str(), headers);
    // POST is also what a method name not tested above falls back to.
    return client.Post(path.c_str(), headers, text, "application/json");
  }();
  return result && result->status >= 200 && result->status < 300;
}

}  // namespace filespanel::syncthing
