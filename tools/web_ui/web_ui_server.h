// WebUiServer: serves the panel UI and what the container would show around it as a web page on
// 127.0.0.1, for a live host. The page gets every event of the host's log over server-sent events
// ("/events", resumed after the last event it saw) and draws from them alone; what the person does
// comes back as requests ("/action") that become the UI's messages, the container's and native
// container's answers, the tray's clicks or the person's own operations on the host.
//
// Only the page may talk to it: every request must carry the random token of the page's address
// and name the server's own loopback address as its host (a page elsewhere cannot guess the
// token, and a name that resolves here cannot pass for it). The requests are read by a
// BoundedHttpServer, so a local process without the token can neither fill the host's memory nor
// keep the page from its person by holding connections open. Thread-safe once started.
//
// While it runs, it also shows the engine's cloud folders read-only under "/cloud/<cloud id>/"
// and their archives of removed files under "/archive/<cloud id>/" (a folder as a listing, a file
// as a download), and the engine answers "geturl" with those addresses, so "view online" and
// "view archive" open something the browser can show.
#pragma once

#include <filesystem>
#include <string>

#include "bounded_http_server.h"
#include "live_host.h"

namespace filespanel::webui {

// A fresh token of 32 random bytes written as 64 hexadecimal digits.
std::string randomToken();
// True when both texts are equal, in a time that does not depend on where they first differ.
bool sameToken(const std::string& given, const std::string& expected);
// One host event as a JSON object, as the page reads it.
std::string eventJson(const livehost::HostEvent& event);

class WebUiServer {
 public:
  WebUiServer(livehost::LiveHost& host, std::filesystem::path pageDirectory,
              HttpLimits limits = HttpLimits());
  ~WebUiServer();
  WebUiServer(const WebUiServer&) = delete;
  WebUiServer& operator=(const WebUiServer&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free port the system picks); false with a reason.
  bool start(int port, std::string& error);
  void stop();
  int port() const { return port_; }
  // The page's address, token included.
  std::string address() const;
  const std::string& token() const { return token_; }

 private:
  int checkRequestLine(const HttpRequest& request) const;
  int checkHost(const HttpRequest& request) const;
  void route(const HttpRequest& request, HttpExchange& exchange);
  void servePage(const std::string& file, const std::string& type, HttpExchange& exchange);
  void serveEvents(const HttpRequest& request, HttpExchange& exchange);
  void act(const HttpRequest& request, HttpExchange& exchange);
  void listFolders(const HttpRequest& request, HttpExchange& exchange);
  // A cloud's files, or the archive of the files removed from it.
  enum class CloudSection { files, archive };
  void serveCloud(const HttpRequest& request, HttpExchange& exchange, CloudSection section);

  livehost::LiveHost& host_;
  const std::filesystem::path pageDirectory_;
  const std::string token_;
  BoundedHttpServer server_;
  int port_ = 0;
};

}  // namespace filespanel::webui
