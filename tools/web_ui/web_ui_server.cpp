/*
 * Runs an HTTP server on a listener thread, with a check of host name and token ahead of all
 * routes. Events flow out through serveEvents, which follows the host's log with a cursor for each
 * stream, while act turns posted parameters into calls on the host and reports only success or
 * refusal. The results of those calls are not in the reply; the page learns of them from the event
 * stream. start() must succeed before address() is useful, and stop() is final for the object.
 */
#include "web_ui_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "log_format.h"

namespace filespanel::webui {
namespace {

using standin::fromUtf8;
using standin::toDisplayUtf8;

constexpr const char* kLoopback = "127.0.0.1";
// Bounds how long an idle stream waits before it looks at stopping_ again, and so how long stop()
// can be held up by that wait.
constexpr auto kEventWait = std::chrono::milliseconds(400);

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
      // The separator takes three bytes; the loop's own increment skips the third.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void appendField(std::string& out, const char* name, const std::string& value) {
  // A size of 1 means that only the opening brace is there, so the first field gets no comma. The
  // caller must therefore start `out` with "{".
  if (out.size() > 1) out += ',';
  appendJsonString(out, name);
  out += ':';
  appendJsonString(out, value);
}

std::u16string param(const httplib::Request& request, const char* name) {
  return fromUtf8(request.get_param_value(name));
}

// `found` reports whether the file could be opened, so an empty file is found and gives an empty
// text. Binary mode keeps the bytes as they are on disk.
std::string readFile(const std::filesystem::path& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void refuse(httplib::Response& response, int status, const std::string& why) {
  response.status = status;
  response.set_content(why + "\n", "text/plain; charset=utf-8");
}

}  // namespace

std::string randomToken() {
  std::random_device device;  // the system's random source, not a seeded generator
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) {
    // One byte is taken from each draw and written as two digits, high half first: 0xA7 becomes
    // "a7".
    const unsigned byte = device() & 0xFFu;
    token += kHex[byte >> 4];
    token += kHex[byte & 15u];
  }
  return token;
}

bool sameToken(const std::string& given, const std::string& expected) {
  // A length difference is recorded up front because the loop covers only the expected text:
  // "abcd" against "abc" matches in all three compared places and is refused by this 1 alone.
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < expected.size(); ++i) {
    // A text that is too short is padded with zeros instead of ending the loop early, so the
    // number of rounds depends only on the expected token.
    const char g = i < given.size() ? given[i] : '\0';
    difference |= static_cast<unsigned char>(g ^ expected[i]);
  }
  return difference == 0;
}

// The sequence number is written as a bare number and the remaining fields as strings. Escaping
// leaves no raw line break in the result, which serveEvents relies on to send it as a single data
// line.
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

WebUiServer::WebUiServer(livehost::LiveHost& host, std::filesystem::path pageDirectory)
    : host_(host),
      pageDirectory_(std::move(pageDirectory)),
      token_(randomToken()),
      server_(std::make_unique<httplib::Server>()) {}

// Defined here, where httplib::Server is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
WebUiServer::~WebUiServer() { stop(); }

std::string WebUiServer::address() const {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/?token=" + token_;
}

bool WebUiServer::allowed(const httplib::Request& request) const {
  const std::string host = request.get_header_value("Host");
  const std::string port = ":" + std::to_string(port_);
  if (host != kLoopback + port && host != "localhost" + port) return false;
  return sameToken(request.get_param_value("token"), token_);
}

bool WebUiServer::start(int port, std::string& error) {
  httplib::Server& server = *server_;
  // Each open page holds one worker for its event stream; a few pages and their requests fit.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  // Runs before any route is looked up, so a new route is covered without a check of its own.
  // Unhandled lets the request go on to its route; Handled ends it with the 403.
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (allowed(request)) return httplib::Server::HandlerResponse::Unhandled;
        refuse(response, 403, "forbidden");
        return httplib::Server::HandlerResponse::Handled;
      });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    // The token travels in the address: it must not leave in a referrer, and nothing from
    // elsewhere may run in or frame the page.
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; script-src 'self'; style-src 'self'; "
                        "img-src 'self' data:; connect-src 'self'; base-uri 'none'; "
                        "form-action 'none'; frame-ancestors 'none'");
  });
  server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
    servePage("index.html", "text/html; charset=utf-8", response);
  });
  server.Get("/app.js", [this](const httplib::Request&, httplib::Response& response) {
    servePage("app.js", "text/javascript; charset=utf-8", response);
  });
  server.Get("/style.css", [this](const httplib::Request&, httplib::Response& response) {
    servePage("style.css", "text/css; charset=utf-8", response);
  });
  server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
    serveEvents(request, response);
  });
  server.Post("/action", [this](const httplib::Request& request, httplib::Response& response) {
    act(request, response);
  });
  server.Get("/folders", [this](const httplib::Request& request, httplib::Response& response) {
    listFolders(request, response);
  });

  // Binding happens on the caller's thread, so a port that is taken is reported from start(), and
  // port_ is set before the listener thread can serve a request that allowed() compares with it.
  if (port == 0) {
    port_ = server.bind_to_any_port(kLoopback);
  } else {
    port_ = server.bind_to_port(kLoopback, port) ? port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + std::string(kLoopback);
    // Back to 0, so port() does not return the -1 of a failed bind.
    port_ = 0;
    return false;
  }
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the listening loop runs would be lost, and the loop would then never end.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) {
    error = "the web server did not start";
    stop();
    return false;
  }
  return true;
}

void WebUiServer::stop() {
  // Only the first call does the work, so the destructor may follow an explicit stop(). The flag
  // is set before the server is stopped because open streams end only when their provider sees it;
  // the join waits for the listening loop to finish.
  if (stopping_.exchange(true)) return;
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

void WebUiServer::servePage(const std::string& file, const std::string& type,
                            httplib::Response& response) {
  bool found = false;
  std::string text = readFile(pageDirectory_ / file, found);
  if (!found) return refuse(response, 404, "not found");
  if (file == "index.html") {
    // The page's own files carry the token like every other request.
    for (size_t at = text.find("@TOKEN@"); at != std::string::npos; at = text.find("@TOKEN@")) {
      text.replace(at, 7, token_);
    }
  }
  response.set_content(text, type.c_str());
}

void WebUiServer::serveEvents(const httplib::Request& request, httplib::Response& response) {
  // A reconnecting stream names the last event it saw; a first one starts from the beginning, so
  // the page rebuilds what it shows from the events alone.
  std::string last = request.get_header_value("Last-Event-ID");
  if (last.empty()) last = request.get_param_value("since");
  // Text that is missing or not a number gives 0, the position of a stream that has seen nothing.
  const uint64_t since = std::strtoull(last.c_str(), nullptr, 10);
  // The provider is called again and again after this method has returned, so its position lives
  // on the heap, shared by the copies of the lambda.
  auto cursor = std::make_shared<uint64_t>(since);
  response.set_header("X-Accel-Buffering", "no");
  response.set_chunked_content_provider(
      "text/event-stream", [this, cursor](size_t, httplib::DataSink& sink) {
        // Returning false ends the stream and frees the worker that serves it.
        if (stopping_.load()) return false;
        const std::vector<livehost::HostEvent> events = host_.events().since(*cursor);
        if (events.empty()) {
          // The wait only delays the next round: an event that arrives meanwhile is not sent here,
          // but is picked up by since() when the provider is called again, after the comment line
          // below.
          host_.events().waitFor(
              *cursor, [](const livehost::HostEvent&) { return true; }, kEventWait);
          // A comment keeps the connection known to be alive and lets a closed one be noticed.
          static const std::string kAlive = ": alive\n\n";
          return sink.write(kAlive.data(), kAlive.size());
        }
        std::string chunk;
        for (const livehost::HostEvent& event : events) {
          // The browser hands the id back as Last-Event-ID when it reconnects, which is where the
          // stream then resumes. The blank line closes each event.
          chunk += "id: " + std::to_string(event.sequence) + "\ndata: " + eventJson(event) + "\n\n";
          *cursor = event.sequence;
        }
        return sink.write(chunk.data(), chunk.size());
      });
}

void WebUiServer::act(const httplib::Request& request, httplib::Response& response) {
  const std::string kind = request.get_param_value("kind");
  const std::u16string name = param(request, "name");
  const std::u16string data = param(request, "data");
  // Stays true for calls that return nothing, so "ok" there means that the request was passed on,
  // not that it had an effect. Calls that return a result overwrite it, and a false becomes the
  // 409 at the end.
  bool done = true;
  if (kind == "ui") {
    // Init and OnUIQuit start and end the UI through their own calls; other names are sent as
    // messages with their data.
    if (name == u"Init") {
      host_.ui().start(request.get_param_value("reload") == "true");
    } else if (name == u"OnUIQuit") {
      // Quitting a UI that isn't running does nothing and is still answered with "ok".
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
    // Only the exact text "ok" accepts; a missing or different answer cancels.
    done = host_.container().answerAlert(request.get_param_value("answer") == "ok"
                                             ? livehost::ContainerApplet::AlertAnswer::kOk
                                             : livehost::ContainerApplet::AlertAnswer::kCancel);
  } else if (kind == "alertItem") {
    done = host_.container().clickAlertItem(
        std::strtoul(request.get_param_value("index").c_str(), nullptr, 10));
  } else if (kind == "statusBar") {
    done = host_.container().clickStatusBar();
  } else if (kind == "tray") {
    done = host_.tray().clickNewest();
  } else if (kind == "choose") {
    done = host_.nativeContainer().choose(param(request, "folder"));
  } else if (kind == "host") {
    const std::string op = request.get_param_value("op");
    // Only "true" switches on; a missing value switches off.
    const bool on = request.get_param_value("value") == "true";
    // With an empty user the condition fails, no later branch matches, and the request ends in the
    // refusal.
    if (op == "signIn" && !param(request, "user").empty()) {
      host_.signIn(param(request, "user"));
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
  if (!done) return refuse(response, 409, "nothing to act on");
  response.set_content("ok\n", "text/plain; charset=utf-8");
}

void WebUiServer::listFolders(const httplib::Request& request, httplib::Response& response) {
  std::filesystem::path path = request.get_param_value("path");
  if (path.empty()) {
    const char* home = std::getenv("HOME");
    path = home != nullptr ? home : "/";
  }
  // Shared by resolving and listing: a failure in either shows up as "readable": false in the
  // reply. Names gathered before a listing broke off are still sent.
  std::error_code ec;
  path = std::filesystem::weakly_canonical(path, ec);
  std::vector<std::string> names;
  if (!ec) {
    // The error-code forms of the constructor and increment keep an unreadable folder from
    // throwing out of the handler.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
      // Kept apart from `ec`, so one entry whose type can't be read is left out without ending the
      // loop or marking the whole folder unreadable.
      std::error_code typeError;
      if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
  }
  // Directory iteration has no defined order; sorting gives the page a stable list.
  std::sort(names.begin(), names.end());
  std::string out = "{";
  appendField(out, "path", path.string());
  // For "/srv/data" this is "/srv"; at the root it is the root itself, so going up stops there.
  appendField(out, "parent", path.parent_path().string());
  // Written by hand because appendField can only write string values.
  out += ",\"readable\":" + std::string(ec ? "false" : "true") + ",\"folders\":[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    appendJsonString(out, names[i]);
  }
  out += "]}";
  response.set_content(out, "application/json; charset=utf-8");
}

}  // namespace filespanel::webui
