#include "plugin_fuzz_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "../tests/controller/panel_features_probe.h"
#include "controller/files_panel_bl_message_processor.h"
#include "engine_peer.h"
#include "filespanel/plugin.h"
#include "foundation/clock.h"
#include "foundation/xml_parser.h"
#include "log_format.h"
#include "prefs_peer.h"
#include "recording_host.h"
#include "temp_home.h"
#include "view/html_escape.h"

namespace filespanel::fuzzing {
namespace {

namespace fs = std::filesystem;

// The element names the handlers query, the attribute names they read and the words they compare
// texts against: the vocabulary of the generated payloads.
const char16_t* const kElements[] = {u"message",
                                     u"status",
                                     u"cloudid",
                                     u"majorstate",
                                     u"minorstate",
                                     u"requestid",
                                     u"bucketid",
                                     u"action",
                                     u"doNotNotify",
                                     u"downloaddatarate",
                                     u"uploaddatarate",
                                     u"errors",
                                     u"error",
                                     u"events",
                                     u"event",
                                     u"items",
                                     u"path",
                                     u"targetclientid",
                                     u"targetscope",
                                     u"timeleft",
                                     u"total",
                                     u"used",
                                     u"url",
                                     u"observerid",
                                     u"type",
                                     u"request",
                                     u"cloud-id",
                                     u"request-id",
                                     u"sync",
                                     u"filePrefs",
                                     u"cloudId",
                                     u"cloudID",
                                     u"source",
                                     u"context",
                                     u"recentfile",
                                     u"filePath",
                                     u"isvisible",
                                     u"userAction",
                                     u"value",
                                     u"output",
                                     u"feature-response",
                                     u"feature-entry",
                                     u"data",
                                     u"profileData",
                                     u"Email",
                                     u"UserID",
                                     u"AccountType",
                                     u"plq-response",
                                     u"payload",
                                     u"proxy-preferences",
                                     u"proxy-user",
                                     u"proxy-password",
                                     u"localizedData",
                                     u"xmldata",
                                     u"cloud",
                                     u"folderURL",
                                     u"reloadData",
                                     u"uiInstanceID",
                                     u"errorType",
                                     u"location",
                                     u"name",
                                     u"reason"};
const char16_t* const kAttributes[] = {
    u"id",    u"state",       u"stage",    u"err_type",   u"operation",   u"path",
    u"to",    u"is_folder",   u"side",     u"toLocalize", u"code",        u"type",
    u"title", u"description", u"linkText", u"cloudId",    u"isfilelocal", u"forceOpenWeb"};
const char16_t* const kWords[] = {u"success",
                                  u"failure",
                                  u"true",
                                  u"false",
                                  u"on",
                                  u"off",
                                  u"ON",
                                  u"OFF",
                                  u"paused",
                                  u"enabled",
                                  u"disabled",
                                  u"stopped",
                                  u"starting",
                                  u"syncing",
                                  u"analyzing",
                                  u"transferring",
                                  u"idle",
                                  u"error",
                                  u"complete",
                                  u"auth",
                                  u"connectivity",
                                  u"disk_full",
                                  u"local_folder_missing",
                                  u"remote_quota",
                                  u"unauthorized",
                                  u"user_stop",
                                  u"after",
                                  u"local",
                                  u"create",
                                  u"delete",
                                  u"move",
                                  u"overwrite",
                                  u"0",
                                  u"1",
                                  u"-1",
                                  u"18446744073709551616",
                                  u"00000000-0000-0000-0000-000000000000",
                                  u"5C2A8A0E-0000-4000-8000-00000000ACE1",
                                  u"com.quorvin.oobe.hub.v1.files.defaultFileSync",
                                  u"..",
                                  u"/",
                                  u"a/../../b",
                                  u""};
// Who may send a message, and how it arrives.
struct Sender {
  const char16_t* kind;
  const char16_t* sourceId;
};
const Sender kSenders[] = {{u"Applet", u"K7Container_BL"}, {u"CmdCtr", u"DRFW"},
                           {u"Applet", u"FilesPanel_UI"},  {u"CmdCtr", u"K7Container_BL"},
                           {u"CmdCtr", u"OTHERPRODUCT"},   {u"Core", u"K7Container_UINative"}};

template <typename T, size_t N>
const T& pick(FuzzedDataProvider& in, const T (&choices)[N]) {
  return choices[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

// Bytes as UTF-16 code units: one unit per byte, or two bytes per unit so that any unit (lone
// surrogates included) can occur.
std::u16string wide(const std::string& bytes, bool pairs) {
  std::u16string text;
  if (!pairs) {
    for (unsigned char byte : bytes) text.push_back(byte);
    return text;
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

std::u16string text(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return pick(in, kWords);
  return wide(in.ConsumeRandomLengthString(64), in.ConsumeBool());
}

// One element with attributes, texts and child elements, at most `depth` levels deep.
std::u16string element(FuzzedDataProvider& in, int depth) {
  const std::u16string name = pick(in, kElements);
  std::u16string markup = u"<" + name;
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
    markup += u" " + std::u16string(pick(in, kAttributes)) + u"=\"" + htmlEscape(text(in)) + u"\"";
  }
  markup += u">";
  for (int i = in.ConsumeIntegralInRange(0, depth > 0 ? 6 : 0); i > 0; --i) {
    markup += in.ConsumeBool() ? element(in, depth - 1) : htmlEscape(text(in));
  }
  return markup + u"</" + name + u">";
}

std::u16string payload(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return element(in, 3);
    case 1:
      return u"<message>" + element(in, 2) + element(in, 2) + u"</message>";
    case 2:
      return wide(in.ConsumeRandomLengthString(512), in.ConsumeBool());
    default:
      return u"";
  }
}

const char kBesideTheHome[] = "beside the home";
const char kKept[] = "kept";

bool isHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A GUID in registry form (8-4-4-4-12 hex digits) at `at`.
bool guidAt(const std::u16string& text, size_t at) {
  static const int kGroups[] = {8, 4, 4, 4, 12};
  size_t i = at;
  for (int g = 0; g < 5; ++g) {
    for (int n = 0; n < kGroups[g]; ++n, ++i) {
      if (i >= text.size() || !isHex(text[i])) return false;
    }
    if (g < 4 && (i >= text.size() || text[i++] != u'-')) return false;
  }
  return true;
}

// The GUIDs the plug-in makes up (request and observer ids) differ from run to run; each is
// numbered by its first appearance, so the same traffic reads the same. The public cloud's id and
// the ids an input wrote stay as they are only if they repeat the same way, which they do.
class GuidNumbering {
 public:
  std::string normalized(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
      if (guidAt(text, i)) {
        const std::u16string guid = text.substr(i, 36);
        auto [it, added] = numbers_.try_emplace(guid, numbers_.size());
        out += u"<guid" + standin::fromUtf8(std::to_string(it->second)) + u">";
        i += 36;
      } else {
        out.push_back(text[i++]);
      }
    }
    return standin::toDisplayUtf8(out);
  }

 private:
  std::unordered_map<std::u16string, size_t> numbers_;
};

uint64_t fnv1a(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Every row of every table, in a fixed order.
void dumpDatabase(const fs::path& path, std::ostream& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out << "db: cannot open\n";
    sqlite3_close(db);
    return;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1,
                         &list, nullptr) == SQLITE_OK) {
    while (sqlite3_step(list) == SQLITE_ROW) {
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    }
  }
  sqlite3_finalize(list);
  for (const std::string& table : tables) {
    out << "table " << table << "\n";
    sqlite3_stmt* rows = nullptr;
    char* query = sqlite3_mprintf("SELECT * FROM \"%w\" ORDER BY 1", table.c_str());
    if (sqlite3_prepare_v2(db, query, -1, &rows, nullptr) == SQLITE_OK) {
      while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(rows); ++c) {
          const unsigned char* value = sqlite3_column_text(rows, c);
          out << (c ? "|" : "  ") << (value ? reinterpret_cast<const char*>(value) : "NULL");
        }
        out << "\n";
      }
    }
    sqlite3_finalize(rows);
    sqlite3_free(query);
  }
  sqlite3_close(db);
}

// Removes everything in the open folder `dir`, reading each folder once: the entries' types come
// with their names, so none is looked up again. fs::remove_all opened every folder twice and
// looked up each entry, which made it most of the reset's system calls.
void removeContents(int dir) {
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t got = getdents64(dir, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        folder = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      entries.emplace_back(name, folder);
    }
  }
  for (const auto& [name, folder] : entries) {
    if (folder) {
      const int child = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        removeContents(child);
        close(child);
      }
    }
    unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0);
  }
}

}  // namespace

// The host's side: the stand-ins answer what is theirs, the container the profile and the two
// questions the panel asks it, the localization extension every key with its default text.
struct PluginFuzzSession::Host {
  fs::path root;
  std::optional<std::string> previousTmpdir;
  std::optional<testing::TempHome> home;
  testing::RecordingHost recording;
  std::unique_ptr<standin::PrefsPeer> prefs;
  std::unique_ptr<standin::EnginePeer> engine;
  fs::path keepFile;                                           // beside the home
  std::vector<std::pair<fs::path, std::string>> homeTemplate;  // path, contents
  std::vector<fs::path> homeFolders;                           // the template's, parents first
  std::u16string profile =
      u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
      u"<AccountType>type1</AccountType></profileData>";
  // Every start asks for the same keys; each answer is made once. Hashed, not ordered, and the
  // found request compared as bytes: the requests share a long head, and comparing it char by
  // char, each comparison instrumented, was most of a start's time under the fuzzer.
  struct SameBytes {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 2) == 0;
    }
  };
  std::unordered_map<std::u16string, std::u16string, std::hash<std::u16string>, SameBytes>
      localizeReplies;

  std::optional<std::u16string> answer(const testing::RecordedMessage& m) {
    // The localization extension's first: a start sends it 46 requests, which the other peers
    // would each copy to find that they are not theirs.
    if (m.name == u"LocalizeData" && m.targetId == u"LocManager_CoreExt") {
      auto [known, added] = localizeReplies.try_emplace(m.data);
      if (added) known->second = localized(m.data);
      return known->second;
    }
    standin::OutgoingMessage out;
    out.kind = m.kind, out.targetId = m.targetId, out.name = m.name, out.data = m.data;
    if (auto reply = prefs->answer(out)) return reply;
    if (auto reply = engine->answer(out)) return reply;
    if (m.name == u"GetUserProfileXml") return profile;
    if (m.name == u"IsOnline" || m.name == u"IsWindowVisible") return u"true";
    return std::nullopt;
  }
  static std::u16string localized(const std::u16string& request) {
    XMLParser parser;
    std::u16string reply = u"<localizedData>";
    long count = 0;
    if (!parser.initWithXMLString(request)) return reply + u"</localizedData>";
    XMLNodeList keys = parser.getNodeListForXQuery(u"//localizeData/data", count);
    for (long i = 0; i < count; ++i) {
      const std::u16string key = XMLParser::textOf(parser.getNodeAtIndexFromNodeList(keys, i));
      const size_t equals = key.find(u'=');
      reply += u"<data toLocalize=\"" + htmlEscape(key) + u"\">" +
               htmlEscape(equals == std::u16string::npos ? key : key.substr(equals + 1)) +
               u"</data>";
    }
    return reply + u"</localizedData>";
  }

  // Delivers what the engine queued, as its own thread would, once the engine has finished a
  // pass (so the same input always sees the same answers), bounded so that answers that cause
  // answers cannot run without end.
  void deliverEngineMessages() {
    for (int round = 0; round < 8; ++round) {
      engine->settle();
      const std::vector<standin::IncomingMessage> queued = engine->takeMessages();
      if (queued.empty()) return;
      for (const standin::IncomingMessage& m : queued) {
        testing::Delivery d;
        d.kind = m.kind, d.sourceId = m.sourceId, d.name = m.name, d.data = m.data;
        recording.deliver(d);
      }
    }
  }
  void deliver(const std::u16string& name, const std::u16string& data, const Sender& sender) {
    testing::Delivery d;
    d.name = name, d.data = data, d.kind = sender.kind, d.sourceId = sender.sourceId;
    recording.deliver(d);
    deliverEngineMessages();
  }

  // The container's and the engine's side of a sign-in.
  void signIn() {
    deliver(u"UserContextData",
            u"<feature-response><feature-entry "
            u"id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" state=\"ON\"/>"
            u"</feature-response>",
            kSenders[0]);
    deliver(u"SignInComplete", u"", kSenders[0]);
    deliver(u"driftwellLaunched", u"", kSenders[0]);
    deliver(u"sync.out.response.auth.grant",
            u"<message><status>success</status><bucketid>bucket-1</bucketid></message>",
            kSenders[1]);
  }

  // Empties the home so that no input sees what an earlier one left on disk.
  void emptyHome() {
    const int dir = open(home->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) __builtin_trap();
    removeContents(dir);
    close(dir);
  }

  // New stand-ins and a fresh controller, initialized as a host starts the plug-in.
  void start() {
    prefs = std::make_unique<standin::PrefsPeer>(std::vector<standin::Preference>{}, u"");
    standin::EngineOptions options = standin::EnginePeer::defaultOptions();
    // Passes run only when the host settles the engine, never in the middle of a delivery.
    options.passesOnlyWhenAsked = true;
    engine = std::make_unique<standin::EnginePeer>(options);
    startFreshController();
    const HostInterface table = recording.table();
    const std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
    if (initialize(line.c_str(), &table) != 1) __builtin_trap();
  }
  // The controller goes with its store, then the stand-ins.
  void stop() {
    finalize(u"");
    startFreshController();
    engine.reset();
    prefs.reset();
  }

  // What the first start leaves in an empty home, the new filesync.db above all, is the same
  // for every input, since no input is read before the start; it is kept in memory and written
  // into the home before each input, so the store's schema is not built anew every time.
  void makeHomeTemplate() {
    emptyHome();
    std::error_code ec;
    fs::create_directories(home->dataHome(), ec);
    fs::create_directories(home->configHome(), ec);
    start();
    stop();
    recording.clear();
    std::set<fs::path> folders{home->dataHome().parent_path(), home->dataHome(),
                               home->configHome()};
    for (auto it = fs::recursive_directory_iterator(home->path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      homeTemplate.emplace_back(it->path(), std::string(std::istreambuf_iterator<char>(in), {}));
      for (fs::path up = it->path().parent_path(); up != home->path(); up = up.parent_path()) {
        folders.insert(up);
      }
    }
    if (ec || homeTemplate.empty()) __builtin_trap();
    // Ordered, so a folder comes before what it holds.
    homeFolders.assign(folders.begin(), folders.end());
    emptyHome();
  }
  // Made with one call each: create_directories looked up every folder above the path first.
  void fillHome() const {
    for (const fs::path& folder : homeFolders) {
      if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) __builtin_trap();
    }
    for (const auto& [path, bytes] : homeTemplate) {
      const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (file < 0) __builtin_trap();
      const bool written =
          write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      if (close(file) != 0 || !written) __builtin_trap();
    }
  }

  // Nothing a peer sends may move, change or delete a file beside the home: the plug-in works in
  // the user's folders only.
  bool besideTheHomeIsKept() const {
    const int file = open(keepFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[sizeof kKept + 2];
    const ssize_t got = read(file, text, sizeof text);
    close(file);
    return got == static_cast<ssize_t>(sizeof kKept) &&
           std::memcmp(text, kKept, sizeof kKept - 1) == 0 && text[sizeof kKept - 1] == '\n';
  }

  std::string fingerprint() const {
    std::ostringstream out;
    GuidNumbering guids;
    // The newest message of each kind, target and name: the state the peers were left in. The
    // whole traffic is not compared, since how often the stand-in engine reports progress while
    // it copies depends on how fast the machine is.
    std::map<std::u16string, std::u16string> newest;
    for (const testing::RecordedMessage& m : recording.sent()) {
      newest[m.kind + u" " + m.targetId + u" " + m.name] = m.data;
    }
    for (const auto& [what, data] : newest) out << guids.normalized(what + u" " + data) << "\n";
    std::error_code ec;
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(home->path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path relative = fs::relative(it->path(), home->path(), ec);
      std::string line = relative.string();
      if (it->is_regular_file(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        line += " " + std::to_string(bytes.size());
        // The store's pages may lie differently; its rows are compared below.
        if (relative.filename() != "filesync.db") line += " " + std::to_string(fnv1a(bytes));
      }
      files.push_back(guids.normalized(standin::fromUtf8(line)));
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) out << "file " << f << "\n";
    dumpDatabase(home->dataHome() / "Quorvin/OOBE/filesync.db", out);
    return out.str();
  }
};

PluginFuzzSession::PluginFuzzSession(const fs::path& root) : host_(std::make_unique<Host>()) {
  host_->root = root;
  // No opener program is started: the name cannot be found, so an open fails and is logged.
  setenv("FILESPANEL_OPENER", "filespanel-fuzz-no-opener", 1);
  fs::create_directories(root / kBesideTheHome);
  host_->keepFile = root / kBesideTheHome / "keep.txt";
  std::ofstream(host_->keepFile) << kKept << "\n";
  if (const char* tmpdir = getenv("TMPDIR")) host_->previousTmpdir = tmpdir;
  setenv("TMPDIR", root.c_str(), 1);  // the home goes below the root
  host_->home.emplace();
  // The product database's folder is made when missing; it too stays below the root.
  setenv("FILESPANEL_PROGRAM_FILES", (root / "program files").c_str(), 1);
  // Polls and retries return at once, and every bounded wait lasts at most a few milliseconds.
  Clock::setSleepHookForTesting([](Milliseconds) {});
  Clock::setScaleForTesting(0.0001);
  Host* host = host_.get();
  host_->recording.setResponder(
      [host](const testing::RecordedMessage& m) { return host->answer(m); });
  host_->makeHomeTemplate();
}

// The root goes with its owner, so the temporary folder is the process's own again.
PluginFuzzSession::~PluginFuzzSession() {
  if (host_->previousTmpdir) {
    setenv("TMPDIR", host_->previousTmpdir->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

bool PluginFuzzSession::run(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Host& host = *host_;
  // The home is empty (the constructor made it so, and so does the reset after each input) but
  // for the first start's files.
  host.fillHome();
  host.start();

  const uint8_t setup = in.ConsumeIntegral<uint8_t>();
  if (setup & 1) host.signIn();
  if (setup & 2) {
    testing::PanelFeaturesProbe features = getController().features();
    features.session.userSignedIn();
    features.session.engineLaunched();
    features.ui.setInitialized(true);
    features.ui.setPanelVisible(true);
  }
  // Every name the controller registered, so a new handler is fuzzed the day it is added.
  const std::vector<std::u16string> names = getController().handlers().names();
  registeredNames_ = names;
  for (int i = 0; i < 12 && in.remaining_bytes() > 0; ++i) {
    const std::u16string& name = names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
    ++deliveredNames_[name];
    const Sender& sender = pick(in, kSenders);
    host.deliver(name, payload(in), sender);
  }
  // The reset: the controller, the stand-ins, their traffic, then the home's files.
  host.stop();
  if (keepFingerprints_) fingerprint_ = host.fingerprint();
  host.recording.clear();
  host.emptyHome();
  return host.besideTheHomeIsKept();
}

}  // namespace filespanel::fuzzing
