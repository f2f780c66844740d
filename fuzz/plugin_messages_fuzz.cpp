// Drives the whole plug-in through processMessage as its host would. Each input gets a fresh
// controller in an emptied temporary home, initialized against a host whose preferences extension
// and sync engine are the stateful stand-ins; the input then decides whether the user signs in
// with the real messages (profile, feature flags, sign-in, engine launch, authorization grant) and
// whether the panel's gate is open, and sends a sequence of messages whose names come from the
// controller's own handler table. Each message carries XML made of the element and attribute names
// the handlers read, with texts of the words they compare against or of the input's bytes, or raw
// text. The engine's answers and notifications are delivered after each message, so the job
// answers, the status road and the view are reached. Crashes, sanitizer reports, hangs
// (libFuzzer's -timeout) and a file beside the home that was moved, changed or deleted are the
// findings.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "controller/files_panel_bl_message_processor.h"
#include "engine_peer.h"
#include "filespanel/plugin.h"
#include "foundation/clock.h"
#include "foundation/xml_parser.h"
#include "prefs_peer.h"
#include "recording_host.h"
#include "temp_home.h"
#include "view/html_escape.h"

namespace filespanel {
namespace {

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
                                     u"localizedData"};
const char16_t* const kAttributes[] = {u"id",   u"state", u"stage",     u"err_type", u"operation",
                                       u"path", u"to",    u"is_folder", u"side",     u"toLocalize"};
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

// The host's side: the stand-ins answer what is theirs, the container the profile and the two
// questions the panel asks it, the localization extension every key with its default text.
struct Host {
  testing::TempHome home;
  testing::RecordingHost recording;
  std::unique_ptr<standin::PrefsPeer> prefs;
  std::unique_ptr<standin::EnginePeer> engine;
  std::u16string profile =
      u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
      u"<AccountType>type1</AccountType></profileData>";
  std::map<std::u16string, std::u16string> localizeReplies;

  std::optional<std::u16string> answer(const testing::RecordedMessage& m) {
    standin::OutgoingMessage out;
    out.kind = m.kind, out.targetId = m.targetId, out.name = m.name, out.data = m.data;
    if (auto reply = prefs->answer(out)) return reply;
    if (auto reply = engine->answer(out)) return reply;
    if (m.name == u"GetUserProfileXml") return profile;
    if (m.name == u"IsOnline" || m.name == u"IsWindowVisible") return u"true";
    if (m.name == u"LocalizeData") {
      // Every start asks for the same keys; each answer is made once.
      auto [known, added] = localizeReplies.try_emplace(m.data);
      if (added) known->second = localized(m.data);
      return known->second;
    }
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

  // Delivers what the engine queued, as its own thread would, bounded so that answers that cause
  // answers cannot run without end.
  void deliverEngineMessages() {
    for (int round = 0; round < 8; ++round) {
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
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home.path(), ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    std::filesystem::create_directories(home.dataHome(), ignored);
    std::filesystem::create_directories(home.configHome(), ignored);
  }
};

Host* g_host = nullptr;

// The folder that holds the home and, beside it, a file that nothing a peer sends may move, change
// or delete: the plug-in works in the user's folders only.
std::filesystem::path g_root;
const char kBesideTheHome[] = "beside the home";
const char kKept[] = "kept";

bool besideTheHomeIsKept() {
  std::ifstream in(g_root / kBesideTheHome / "keep.txt");
  std::string text;
  return std::getline(in, text) && text == kKept && !std::getline(in, text);
}

}  // namespace
}  // namespace filespanel

using namespace filespanel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No opener program is started: the name cannot be found, so an open fails and is logged.
  setenv("FILESPANEL_OPENER", "filespanel-fuzz-no-opener", 1);
  std::string root = (std::filesystem::temp_directory_path() / "filespanel-fuzz-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) __builtin_trap();
  g_root = root;
  std::filesystem::create_directories(g_root / kBesideTheHome);
  std::ofstream(g_root / kBesideTheHome / "keep.txt") << kKept << "\n";
  setenv("TMPDIR", root.c_str(), 1);  // the home goes below the root
  // The product database's folder is made when missing; it too stays below the root.
  setenv("FILESPANEL_PROGRAM_FILES", (g_root / "program files").c_str(), 1);
  g_host = new Host();
  // The host stays for the controller's own end; only the files go at exit.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
  });
  // Polls and retries return at once, and every bounded wait lasts at most a few milliseconds.
  Clock::setSleepHookForTesting([](Milliseconds) {});
  Clock::setScaleForTesting(0.0001);
  g_host->recording.setResponder(
      [](const testing::RecordedMessage& m) { return g_host->answer(m); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Host& host = *g_host;
  host.emptyHome();
  host.prefs = std::make_unique<standin::PrefsPeer>(std::vector<standin::Preference>{}, u"");
  host.engine = std::make_unique<standin::EnginePeer>();
  startFreshController();
  const HostInterface table = host.recording.table();
  const std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
  if (initialize(line.c_str(), &table) != 1) __builtin_trap();

  const uint8_t setup = in.ConsumeIntegral<uint8_t>();
  if (setup & 1) host.signIn();
  if (setup & 2) {
    PanelFeatures& features = getController().features();
    features.session.setSignedIn(true);
    features.session.setDriftwellLaunched(true);
    features.ui.setInitialized(true);
    features.ui.setPanelVisible(true);
  }
  // Every name the controller registered, so a new handler is fuzzed the day it is added.
  const std::vector<std::u16string> names = getController().handlers().names();
  for (int i = 0; i < 12 && in.remaining_bytes() > 0; ++i) {
    const std::u16string& name = names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
    const Sender& sender = pick(in, kSenders);
    host.deliver(name, payload(in), sender);
  }
  finalize(u"");
  host.recording.clear();
  if (!besideTheHomeIsKept()) __builtin_trap();
  return 0;
}
