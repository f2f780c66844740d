/*
 * Turns one typed line into one call on the live host and a text to print. runCommand() reads the
 * first word, picks the branch for it, and lets that branch read its own words from the same
 * stream, so the order of the reads is the syntax of the command. Names and data are converted
 * from UTF-8 before they go to the host. Most branches end in done(), which forms "ok" or "error:
 * ..."; listings and help fill in the outcome themselves. No state is kept here between two
 * commands.
 */
#include "control_commands.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "log_format.h"
#include "panel_view.h"

namespace filespanel::livehost {
namespace {

using standin::fromUtf8;
using standin::toDisplayUtf8;

// runCommand() does not read this text, so a command added or changed there has to be changed here
// by hand.
constexpr const char* kHelp =
    "signin <user>                  the container signs <user> in; the engine grants access\n"
    "signout                        the container signs the user out\n"
    "engine start|stop              the sync engine starts or stops\n"
    "engine quota <bytes>           the space the engine gives each cloud\n"
    "network online|offline         the machine's network: \"IsOnline\" and the engine's clouds\n"
    "panel show|hide                the container shows or hides the panel (\"ShowView\")\n"
    "panel masked on|off            what the container answers to \"IsPanelMasked\"\n"
    "panel hidden on|off            the container hides or shows the panel (\"PanelsAPSData\")\n"
    "ui init [reload]               the panel UI starts (\"Init\")\n"
    "ui quit                        the panel UI ends (\"OnUIQuit\")\n"
    "click <message> [<data>]       the panel UI sends <message>\n"
    "container <message> [<data>]   the container sends <message>\n"
    "product <id> <message> [<data>]  another product sends <message> through the command centre\n"
    "engine send <message> [<data>] the sync engine sends <message>\n"
    "alert ok|cancel                the user answers the alert shown last\n"
    "alert item <n>                 the user clicks item <n> (from 1) of the list alert shown "
    "last\n"
    "tray click                     the user clicks the newest tray notification\n"
    "statusbar click                the user clicks the status bar's button\n"
    "choose <folder>|cancel         the user answers the open file-open dialog\n"
    "events [<after>]               the events after number <after> (default: the last 20)\n"
    "view                           what the panel shows now (view, texts, status bar, icon, "
    "alerts)\n"
    "wait [<ms>]                    waits until every message has been delivered\n"
    "help                           this list\n"
    "quit                           the container shuts down and the host ends\n"
    "<data> is inline XML (starting with \"<\") or the path of a file that holds it.\n";

// Takes the remainder of the line, inner and trailing blanks included, so it must be the last read
// of a command. After "signin" is read from "signin   ada" it gives "ada"; with nothing left it
// gives an empty string.
std::string rest(std::istringstream& in) {
  std::string text;
  std::getline(in, text);
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? "" : text.substr(start);
}

// Inline XML, a file's contents, or nothing; false when a file was named and cannot be read.
bool dataArgument(const std::string& argument, std::u16string& data, std::string& error) {
  // The first character alone decides between XML and a path, which works because rest() has
  // already cut the leading blanks. No argument at all is valid and means no data.
  if (argument.empty() || argument[0] == '<') {
    data = fromUtf8(argument);
    return true;
  }
  // Binary mode keeps the file's line ends as they are.
  std::ifstream file(argument, std::ios::binary);
  if (!file) {
    error = "cannot read " + argument;
    return false;
  }
  data = fromUtf8(std::string(std::istreambuf_iterator<char>(file), {}));
  return true;
}

// `failure` is ignored when `ok` is true, so callers can pass the error text along with a result
// they have not tested.
CommandOutcome done(bool ok, const std::string& failure) {
  CommandOutcome outcome;
  outcome.ok = ok;
  outcome.text = ok ? "ok" : "error: " + failure;
  return outcome;
}

std::string oneLine(const std::u16string& text) {
  std::string shown = toDisplayUtf8(text);
  // Works on single bytes without harm to other characters: in UTF-8 the bytes of a multi-byte
  // character are all 0x80 or higher, so none equals a line break or tab.
  for (char& c : shown) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return shown;
}

CommandOutcome listEvents(LiveHost& host, std::istringstream& in) {
  uint64_t after = 0;
  if (!(in >> after)) {
    const uint64_t last = host.events().lastSequence();
    // With 57 as the last number this gives 37, so events 38 to 57 are listed. Up to 20 it stays
    // 0, as the unsigned subtraction would wrap below that.
    after = last > 20 ? last - 20 : 0;
  }
  std::ostringstream out;
  // since() returns copies, so the log is not locked while the text is built.
  for (const HostEvent& e : host.events().since(after)) {
    out << "#" << e.sequence << " [" << e.category << "] " << toDisplayUtf8(e.name);
    if (!e.data.empty()) out << "  " << oneLine(e.data);
    if (!e.reply.empty()) out << "  -> " << oneLine(e.reply);
    out << "\n";
  }
  CommandOutcome outcome;
  // The closing "ok" follows the last event, and stands alone when there are none.
  outcome.text = out.str() + "ok";
  return outcome;
}

}  // namespace

std::string commandHelp() { return kHelp; }

CommandOutcome runCommand(LiveHost& host, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  // Blank lines and lines starting with "#" succeed and print nothing, so a script can hold notes.
  if (!(in >> command) || command[0] == '#') return CommandOutcome{true, false, ""};
  std::string word;
  std::u16string data;
  std::string error;
  if (command == "help") return CommandOutcome{true, false, commandHelp()};
  // Nothing is shut down here; the second field tells the caller to end the host.
  if (command == "quit" || command == "exit") return CommandOutcome{true, true, "ok"};
  if (command == "signin") {
    const std::string user = rest(in);
    if (user.empty()) return done(false, "signin needs a user");
    host.signIn(fromUtf8(user));
    return done(true, "");
  }
  if (command == "signout") {
    host.signOut();
    return done(true, "");
  }
  if (command == "engine") {
    in >> word;
    if (word == "start" || word == "stop") {
      host.setEngineRunning(word == "start");
      return done(true, "");
    }
    if (word == "send") {
      std::string name;
      in >> name;
      // Without a name the data is not read and `error` stays empty, which is how the next line
      // tells a missing name from an unreadable file.
      if (name.empty() || !dataArgument(rest(in), data, error)) {
        return done(false, error.empty() ? "engine send needs a message" : error);
      }
      host.engineSend(fromUtf8(name), data);
      return done(true, "");
    }
    if (word == "quota") {
      long long bytes = -1;
      // Zero and negative numbers are refused along with text that is no number.
      if (!(in >> bytes) || bytes <= 0) return done(false, "engine quota needs a number of bytes");
      host.engine().setQuotaBytes(bytes);
      return done(true, "");
    }
    return done(false, "engine start|stop|quota|send");
  }
  if (command == "network") {
    in >> word;
    if (word != "online" && word != "offline") return done(false, "network online|offline");
    host.setOnline(word == "online");
    return done(true, "");
  }
  if (command == "panel") {
    in >> word;
    if (word == "show" || word == "hide") {
      host.setPanelShown(word == "show");
      return done(true, "");
    }
    std::string value;
    in >> value;
    // A missing value leaves `value` empty and fails here, before any switch is touched.
    if ((word != "masked" && word != "hidden") || (value != "on" && value != "off")) {
      return done(false, "panel show|hide, panel masked|hidden on|off");
    }
    if (word == "masked") {
      // Sets just the flag that "IsPanelMasked" is answered from; the plug-in learns of it when it
      // next asks.
      host.switches().panelMasked = value == "on";
    } else {
      host.setPanelHidden(value == "on");
    }
    return done(true, "");
  }
  if (command == "ui") {
    in >> word;
    if (word == "init") {
      std::string option;
      in >> option;
      // Any word other than "reload" gives a plain start.
      host.ui().start(option == "reload");
      return done(true, "");
    }
    if (word == "quit") {
      host.ui().quit();
      return done(true, "");
    }
    return done(false, "ui init [reload] | ui quit");
  }
  if (command == "click" || command == "container") {
    std::string name;
    in >> name;
    if (name.empty()) return done(false, command + " needs a message name");
    // Read before either peer is called, so an unreadable file sends nothing.
    if (!dataArgument(rest(in), data, error)) return done(false, error);
    if (command == "click") {
      host.ui().send(fromUtf8(name), data);
    } else {
      host.container().notify(fromUtf8(name), data);
    }
    return done(true, "");
  }
  if (command == "product") {
    std::string product, name;
    in >> product >> name;
    // Testing the second word is enough: when the product id is missing, the name is empty as
    // well.
    if (name.empty()) return done(false, "product <id> <message> [<data>]");
    if (!dataArgument(rest(in), data, error)) return done(false, error);
    host.productSend(fromUtf8(product), fromUtf8(name), data);
    return done(true, "");
  }
  if (command == "alert") {
    in >> word;
    if (word == "ok" || word == "cancel") {
      const bool sent = host.container().answerAlert(
          word == "ok" ? ContainerApplet::AlertAnswer::kOk : ContainerApplet::AlertAnswer::kCancel);
      // The answer uses up the alert, so repeating the command reports this error until another
      // alert is shown.
      return done(sent, "no alert to answer");
    }
    size_t item = 0;
    // People count from 1 and clickAlertItem() from 0, so item 1 becomes index 0. Item 0 is
    // refused first, because subtracting 1 from it would wrap to a huge index.
    if (word == "item" && (in >> item) && item > 0) {
      return done(host.container().clickAlertItem(item - 1), "no such item");
    }
    return done(false, "alert ok|cancel | alert item <n>");
  }
  if (command == "tray") {
    return done(host.tray().clickNewest(), "no tray notification to click");
  }
  if (command == "statusbar") {
    return done(host.container().clickStatusBar(), "no status bar button to click");
  }
  if (command == "choose") {
    // The whole rest of the line is the folder, so its path may contain spaces.
    const std::string folder = rest(in);
    if (folder.empty()) return done(false, "choose <folder>|cancel");
    const bool answered =
        host.nativeContainer().choose(folder == "cancel" ? u"" : fromUtf8(folder));
    return done(answered, "no file-open dialog is open");
  }
  if (command == "events") return listEvents(host, in);
  // The view is worked out from the logged events; the panel itself is not asked.
  if (command == "view") return CommandOutcome{true, false, describe(panelView(host.events()))};
  if (command == "wait") {
    // Stays 10000 when the line ends after "wait". A word that is no number makes the read store
    // 0.
    long ms = 10000;
    in >> ms;
    return done(host.waitIdle(std::chrono::milliseconds(ms)), "still busy");
  }
  return done(false, "unknown command \"" + command + "\" (try help)");
}

}  // namespace filespanel::livehost
