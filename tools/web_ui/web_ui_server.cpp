/*
 * Lets a browser page watch and drive a running host over loopback HTTP. A request must pass the
 * token check on its request line, then the Host check on its headers, before route() hands it to
 * a page file, the event stream, a listing, a cloud's files or an action. State flows out through
 * serveEvents(), which sends the host's events as a stream, and commands flow in through act().
 * The token drawn at construction and the port learned in start() serve both the checks and the
 * links. Handlers run on the threads of their requests, several at once.
 */
#include "web_ui_server.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "cloud_feature_data.h"
#include "engine_wire.h"
#include "log_format.h"
#include "percent_decode.h"

namespace filespanel::webui {
namespace {

using standin::fromUtf8;
using standin::toDisplayUtf8;

constexpr const char* kLoopback = "127.0.0.1";
// Longest pause of an idle event stream, and so also about how long a stream takes to see that the
// server is stopping.
constexpr auto kEventWait = std::chrono::milliseconds(400);
constexpr const char* kCloudPrefix = "/cloud/";
constexpr const char* kArchivePrefix = "/archive/";
// A cloud file is answered from memory in one piece; larger ones are refused.
constexpr uintmax_t kMaxCloudFile = uintmax_t{64} << 20;

// Appends `text` as a quoted JSON string. Bytes from 0x80 up pass through as they are, apart from
// the two separators below, so the text has to be UTF-8 already.
void appendJsonString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Markup characters are written as escapes too, so the text can never end a script block
      // or be read as markup by anything that looks at the stream.
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // The line and paragraph separators end a line in older JavaScript readers.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the separator's last two bytes; the loop's own step passes the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Expects `out` to start with the opening brace: a length of 1 means no field has been written
// yet, so the comma is left out.
void appendField(std::string& out, const char* name, const std::string& value) {
  if (out.size() > 1) out += ',';
  appendJsonString(out, name);
  out += ':';
  appendJsonString(out, value);
}

std::u16string param(const HttpRequest& request, const char* name) {
  return fromUtf8(request.param(name));
}

// `found` is taken when the file opens, before reading, so an empty file counts as found and
// returns an empty string.
std::string readFile(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void refuse(HttpExchange& exchange, int status, const std::string& why) {
  exchange.respond(status, "text/plain; charset=utf-8", why + "\n");
}

// Both kinds of quote are replaced as well, so the result also fits inside an attribute value. The
// five characters are ASCII, so going byte by byte leaves multi-byte UTF-8 intact.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// True when `inner` is `outer` or lies under it; both already canonical.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Compares whole path components, not text: against /a/b, the path /a/b/c gives "c" and /a/b
  // itself gives ".", while /a/bc gives "../bc" and is refused. An empty result means that no
  // relative path exists.
  const std::filesystem::path rest = inner.lexically_relative(outer);
  return !rest.empty() && *rest.begin() != "..";
}

}  // namespace

// Gives 64 hex digits from 32 random bytes, using the low eight bits of each draw. Hex digits need
// no escaping in an address, in a header or in the page.
std::string randomToken() {
  std::random_device device;  // the system's random source, not a seeded generator
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) {
    const unsigned byte = device() & 0xFFu;
    token += kHex[byte >> 4];
    token += kHex[byte & 15u];
  }
  return token;
}

// Walks the full expected length wherever the first difference lies, so the time taken does not
// tell how many leading characters were right. A different length sets a bit at the start that
// nothing clears later.
bool sameToken(const std::string& given, const std::string& expected) {
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(g ^ expected[i]);
  }
  return difference == 0;
}

// The result holds no raw line break, because appendJsonString() escapes control characters.
// serveEvents() relies on this to send each event as one data line.
std::string eventJson(const livehost::HostEvent& event) {
  std::string out = "{\"seq\":" + std::to_string(event.sequence);
  appendField(out, "category", event.category);
  appendField(out, "name", toDisplayUtf8(event.name));
  appendField(out, "source", toDisplayUtf8(event.source));
  appendField(out, "target", toDisplayUtf8(event.target));
  appendField(out, "data", toDisplayUtf8(event.data));
  appendField(out, "reply", toDisplayUtf8(event.reply));
  out += '}';
  return out;
}

// The callbacks capture `this` and run in the order given: the request line, the headers, then the
// whole request.
WebUiServer::WebUiServer(livehost::LiveHost& host, std::filesystem::path pageDirectory,
                         HttpLimits limits)
    : host_(host),
      pageDirectory_(std::move(pageDirectory)),
      token_(randomToken()),
      server_(
          limits, [this](const HttpRequest& request) { return checkRequestLine(request); },
          [this](const HttpRequest& request) { return checkHost(request); },
          [this](const HttpRequest& request, HttpExchange& exchange) {
            route(request, exchange);
          }) {
  // The token travels in the address: it must not leave in a referrer, and nothing from
  // elsewhere may run in or frame the page.
  server_.addHeader("Referrer-Policy", "no-referrer");
  // The browser must take the declared type as it is, so a cloud file sent as plain bytes is not
  // guessed to be a script or a page.
  server_.addHeader("X-Content-Type-Options", "nosniff");
  server_.addHeader("Cache-Control", "no-store");
  // Inline scripts and styles do not run under this policy, so the page's code has to stay in
  // app.js and style.css. The event stream and the actions fall under connect-src, and no form can
  // be submitted directly.
  server_.addHeader("Content-Security-Policy",
                    "default-src 'none'; script-src 'self'; style-src 'self'; "
                    "img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
                    "form-action 'none'; frame-ancestors 'none'");
}

// stop() may still reach the host's engine, so the host has to outlive this object.
WebUiServer::~WebUiServer() { stop(); }

// Meaningful only after start() has succeeded, since the port is not known before.
std::string WebUiServer::address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/?token=" + token_;
}

// Runs before the headers and the body are read, so the token has to be in the query, even for an
// action whose other parameters come in a form body.
int WebUiServer::checkRequestLine(const HttpRequest& request) const {
  return sameToken(request.param("token"), token_) ? 0 : 403;
}

// A browser sends the name it was pointed at, so a page opened under some other name that resolves
// to this machine is refused even with a matching port.
int WebUiServer::checkHost(const HttpRequest& request) const {
  const std::string host = request.header("host");
  const std::string port = ":" + std::to_string(port_);
  return host == kLoopback + port || host == "localhost" + port ? 0 : 403;
}

bool WebUiServer::start(int port, std::string& error) {
  if (!server_.start(kLoopback, port, error)) return false;
  // Read back from the server because `port` may be 0, which lets the system choose. The engine
  // gets its cloud view only now, as that view names the real port.
  port_ = server_.port();
  host_.engine().setCloudView(
      {"http://" + std::string(kLoopback) + ":" + std::to_string(port_), token_});
  return true;
}

void WebUiServer::stop() {
  // A nonzero port means that start() succeeded and the engine was given a view, which is
  // withdrawn before the server closes. The port is kept, so a second call, such as the
  // destructor's, repeats both steps.
  if (port_ != 0) host_.engine().setCloudView({});
  server_.stop();
}

// Paths match exactly, apart from the two prefixes. A GET for /action falls through to the 404, so
// merely following a link cannot trigger an action.
void WebUiServer::route(const HttpRequest& request, HttpExchange& exchange) {
  const bool get = request.method == "GET";
  if (get && request.path == "/")
    return servePage("index.html", "text/html; charset=utf-8", exchange);
  if (get && request.path == "/app.js") {
    return servePage("app.js", "text/javascript; charset=utf-8", exchange);
  }
  if (get && request.path == "/style.css") {
    return servePage("style.css", "text/css; charset=utf-8", exchange);
  }
  if (get && request.path == "/events") return serveEvents(request, exchange);
  if (get && request.path == "/folders") return listFolders(request, exchange);
  // rfind with position 0 looks only at the start of the path, which makes it a prefix test.
  if (get && request.path.rfind(kCloudPrefix, 0) == 0) {
    return serveCloud(request, exchange, CloudSection::files);
  }
  if (get && request.path.rfind(kArchivePrefix, 0) == 0) {
    return serveCloud(request, exchange, CloudSection::archive);
  }
  if (get && request.path == "/account") {
    // The account the container signed in, as its profile document: the page shows the e-mail.
    std::string out = "{";
    // The profile document goes out as a JSON string, not as a nested object.
    appendField(out, "profile", toDisplayUtf8(host_.container().profile()));
    out += '}';
    return exchange.respond(200, "application/json; charset=utf-8", out);
  }
  if (!get && request.path == "/action") return act(request, exchange);
  refuse(exchange, 404, "not found");
}

// `file` comes from the fixed names in route(), never from the request, so it is joined to the
// directory without a path check.
void WebUiServer::servePage(const std::string& file, const std::string& type,
                            HttpExchange& exchange) {
  bool found = false;
  std::string text = readFile(pageDirectory_ / file, found);
  if (!found) return refuse(exchange, 404, "not found");
  if (file == "index.html") {
    // The page's own files carry the token like every other request.
    for (size_t at = text.find("@TOKEN@"); at != std::string::npos; at = text.find("@TOKEN@")) {
      // 7 is the length of the marker. Each search starts again at the front, and the loop ends
      // because a token of hex digits cannot contain the marker.
      text.replace(at, 7, token_);
    }
  }
  exchange.respond(200, type, text);
}

// Holds its thread, and one of the `maxActive` places, until a write fails or the server stops.
void WebUiServer::serveEvents(const HttpRequest& request, HttpExchange& exchange) {
  // A reconnecting stream names the last event it saw; a first one starts from the beginning, so
  // the page rebuilds what it shows from the events alone.
  std::string last = request.header("last-event-id");
  // The header wins because a browser reconnects to the same address, where `since` still has its
  // first, older value.
  if (last.empty()) last = request.param("since");
  // Empty or non-numeric text gives 0, which means from the beginning.
  uint64_t cursor = std::strtoull(last.c_str(), nullptr, 10);
  if (!exchange.startStream("text/event-stream")) return;
  while (!exchange.stopping()) {
    const std::vector<livehost::HostEvent> events = host_.events().since(cursor);
    if (events.empty()) {
      // The result of the wait is not used: an event that arrives meanwhile is picked up by
      // since() on the next turn, after the comment line.
      host_.events().waitFor(
          cursor, [](const livehost::HostEvent&) { return true; }, kEventWait);
      // A comment keeps the connection known to be alive and lets a closed one be noticed.
      if (!exchange.write(": alive\n\n")) return;
      continue;
    }
    std::string chunk;
    for (const livehost::HostEvent& event : events) {
      // The id line is what the browser sends back as Last-Event-ID when it reconnects, and the
      // blank line ends the event.
      chunk += "id: " + std::to_string(event.sequence) + "\ndata: " + eventJson(event) + "\n\n";
      cursor = event.sequence;
    }
    if (!exchange.write(chunk)) return;
  }
}

// `done` starts true and stays so for calls that report no result, so "ok" then means the command
// was passed on, not that it had an effect. An unknown kind or op, or a missing name, ends in the
// 409.
void WebUiServer::act(const HttpRequest& request, HttpExchange& exchange) {
  const std::string kind = request.param("kind");
  const std::u16string name = param(request, "name");
  const std::u16string data = param(request, "data");
  bool done = true;
  if (kind == "ui") {
    if (name == u"Init") {
      host_.ui().start(request.param("reload") == "true");
    } else if (name == u"OnUIQuit") {
      // Quitting a UI that is not running is skipped but still answered with "ok".
      if (host_.ui().running()) host_.ui().quit();
    } else if (!name.empty()) {
      host_.ui().send(name, data);
    } else {
      done = false;
    }
  } else if (kind == "container" && !name.empty()) {
    host_.container().notify(name, data);
  } else if (kind == "engine" && !name.empty()) {
    host_.engineSend(name, data);
  } else if (kind == "alert") {
    done = host_.container().answerAlert(request.param("answer") == "ok"
                                             ? livehost::ContainerApplet::AlertAnswer::kOk
                                             : livehost::ContainerApplet::AlertAnswer::kCancel);
  } else if (kind == "alertItem") {
    done =
        host_.container().clickAlertItem(std::strtoul(request.param("index").c_str(), nullptr, 10));
  } else if (kind == "statusBar") {
    done = host_.container().clickStatusBar();
  } else if (kind == "tray") {
    done = host_.tray().clickNewest();
  } else if (kind == "choose") {
    done = host_.nativeContainer().choose(param(request, "folder"));
  } else if (kind == "host") {
    const std::string op = request.param("op");
    const bool on = request.param("value") == "true";
    // Without a user this test fails, no later op matches "signIn", and the request ends in the
    // 409.
    if (op == "signIn" && !param(request, "user").empty()) {
      // The private clouds come as their names, one per line; none signs in to the public cloud
      // alone.
      std::vector<std::u16string> names;
      std::istringstream lines(request.param("privateClouds"));
      for (std::string line; std::getline(lines, line);) {
        // Blank lines are skipped, so "Red", an empty line and "Blue" give two names.
        if (!line.empty()) names.push_back(fromUtf8(line));
      }
      host_.signIn(param(request, "user"), livehost::privateCloudsNamed(names));
    } else if (op == "signOut") {
      host_.signOut();
    } else if (op == "online") {
      host_.setOnline(on);
    } else if (op == "engine") {
      host_.setEngineRunning(on);
    } else if (op == "panelShown") {
      host_.setPanelShown(on);
    } else if (op == "panelHidden") {
      host_.setPanelHidden(on);
    } else {
      done = false;
    }
  } else {
    done = false;
  }
  if (!done) return refuse(exchange, 409, "nothing to act on");
  exchange.respond(200, "text/plain; charset=utf-8", "ok\n");
}

// Lists the folders directly inside `path`, or inside the home directory when none is given, for a
// page that lets the user walk the tree. Links to folders count as folders.
void WebUiServer::listFolders(const HttpRequest& request, HttpExchange& exchange) {
  std::filesystem::path path = request.param("path");
  if (path.empty()) {
    const char* home = std::getenv("HOME");
    path = home != nullptr ? home : "/";
  }
  std::error_code ec;
  // Accepts a path whose last parts do not exist; the directory iterator below then sets `ec`, and
  // the answer says it is not readable.
  path = std::filesystem::weakly_canonical(path, ec);
  std::vector<std::string> names;
  if (!ec) {
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
      // Kept apart from `ec`, so an entry whose type cannot be read is left out without ending the
      // listing.
      std::error_code typeError;
      if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  std::string out = "{";
  appendField(out, "path", path.string());
  appendField(out, "parent", path.parent_path().string());
  // `readable` tells an empty folder from one that could not be listed. Names gathered before an
  // error are still sent.
  out += ",\"readable\":" + std::string(ec ? "false" : "true") + ",\"folders\":[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    appendJsonString(out, names[i]);
  }
  out += "]}";
  exchange.respond(200, "application/json; charset=utf-8", out);
}

void WebUiServer::serveCloud(const HttpRequest& request, HttpExchange& exchange,
                             CloudSection section) {
  // The cloud id and the path come from whoever holds the token: only a path of plain names
  // inside a folder the engine has for that cloud is shown, links resolved and checked.
  const bool archive = section == CloudSection::archive;
  const std::string rest =
      request.path.substr(std::strlen(archive ? kArchivePrefix : kCloudPrefix));
  // The split comes before decoding, so an encoded slash in the id does not end it: "a%2Fb/docs/x"
  // gives the id "a/b" and the path "docs/x". Without a slash the whole rest is the id and the
  // cloud's top folder is meant.
  const size_t slash = rest.find('/');
  const std::u16string cloudId = fromUtf8(standin::percentDecode(rest.substr(0, slash)));
  std::string relative =
      slash == std::string::npos ? "" : standin::percentDecode(rest.substr(slash + 1));
  // Makes "docs/" and "docs" the same, so child links get a single slash.
  if (!relative.empty() && relative.back() == '/') relative.pop_back();
  // Control characters are refused, among them the zero byte, which would cut the path short in
  // system calls.
  const bool plain = std::none_of(relative.begin(), relative.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  if (!standin::wire::usableCloudId(cloudId) || !plain || !standin::wire::insidePath(relative)) {
    return refuse(exchange, 404, "not found");
  }
  const std::filesystem::path folder =
      archive ? host_.engine().archiveFolder(cloudId) : host_.engine().cloudFolder(cloudId);
  std::error_code ec;
  // An empty folder skips canonical() and is refused below. The root has to be canonical because
  // within() compares components without looking at the disk.
  const std::filesystem::path root =
      folder.empty() ? folder : std::filesystem::canonical(folder, ec);
  if (root.empty() || ec || !std::filesystem::is_directory(root, ec)) {
    return refuse(exchange, 404, "not found");
  }
  // canonical() follows links and fails when the target is missing, so a missing file and a link
  // leading out of the root both get the same 404.
  const std::filesystem::path target =
      std::filesystem::canonical(relative.empty() ? root : root / relative, ec);
  if (ec || !within(target, root)) return refuse(exchange, 404, "not found");

  if (std::filesystem::is_regular_file(target, ec)) {
    const uintmax_t size = std::filesystem::file_size(target, ec);
    // Checked before readFile() loads the whole file into memory; exactly 64 MiB still passes.
    if (ec || size > kMaxCloudFile) return refuse(exchange, 413, "too large to show");
    bool found = false;
    const std::string bytes = readFile(target, found);
    if (!found) return refuse(exchange, 404, "not found");
    // One neutral type for whatever the file holds, so an HTML file from a cloud is not rendered
    // as a page of this server.
    return exchange.respond(200, "application/octet-stream", bytes);
  }
  if (!std::filesystem::is_directory(target, ec)) return refuse(exchange, 404, "not found");

  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  for (std::filesystem::directory_iterator it(target, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    entries.emplace_back(it->path().filename().string(), it->is_directory(typeError));
  }
  // An error midway refuses the whole listing, unlike listFolders(), which sends what it has.
  if (ec) return refuse(exchange, 404, "not found");
  std::sort(entries.begin(), entries.end());
  const std::string shown = "/" + relative;
  // The first field, which start() fills with scheme, host and port, stays empty here. The token
  // goes along because following a link has to pass checkRequestLine() again.
  const standin::wire::CloudView here{"", token_};
  const auto linkTo = [&](const std::string& path) {
    return archive ? standin::wire::archiveUrl(here, cloudId, path)
                   : standin::wire::cloudUrl(here, cloudId, path);
  };
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                     htmlEscaped(shown) + "</title></head><body>\n<h1>" + htmlEscaped(shown) +
                     "</h1>\n<ul>\n";
  if (!relative.empty()) {
    const size_t cut = relative.rfind('/');
    // "a/b/c" gives "a/b", and "a" gives the empty path, which is the cloud's top folder; that
    // folder itself gets no ".." entry.
    const std::string parent = cut == std::string::npos ? "" : relative.substr(0, cut);
    page += "<li><a href=\"" + linkTo(parent) + "\">..</a></li>\n";
  }
  for (const auto& [name, isFolder] : entries) {
    // Built from the path as requested, not from the resolved target, so links below a linked
    // folder keep the names the user followed.
    const std::string child = relative.empty() ? name : relative + "/" + name;
    page += "<li><a href=\"" + linkTo(child) + "\">" + htmlEscaped(name) + (isFolder ? "/" : "") +
            "</a></li>\n";
  }
  page += "</ul>\n</body></html>\n";
  exchange.respond(200, "text/html; charset=utf-8", page);
}

}  // namespace filespanel::webui
