// BoundedHttpServer: a small HTTP/1.1 server on a loopback address that a local process without
// the page's token cannot exhaust. The request line, the headers and the body are bounded before
// they are read; connections whose request has not fully arrived are read by one thread without
// blocking, each under a deadline, and when too many wait the oldest of the peer holding the most
// is closed, so a new request always gets in. A request line is checked as soon as it has
// arrived, so a connection that cannot pass is closed before its headers are read. Each request
// is answered on its own thread, at most `maxActive` at once, and every connection closes after
// its one answer. Thread-safe once started.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace filespanel::webui {

struct HttpLimits {
  size_t maxRequestLine = 4096;  // method, target and version
  size_t maxHead = 8192;         // the request line and every header together
  size_t maxBody = 16384;
  size_t maxPending = 64;         // connections whose request has not fully arrived, in all
  size_t maxPendingPerPeer = 16;  // the same, per peer address
  size_t maxActive = 16;          // requests being answered, event streams included
  std::chrono::milliseconds idleTimeout{2000};   // from the connection to its first byte
  std::chrono::milliseconds headTimeout{3000};   // from the connection to the end of its headers
  std::chrono::milliseconds bodyTimeout{3000};   // from the end of the headers to the body's end
  std::chrono::milliseconds writeTimeout{5000};  // for each write of an answer
};

struct HttpRequest {
  std::string method;
  std::string path;                            // the target without its query
  std::map<std::string, std::string> params;   // the query's, then an url-encoded form body's
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string param(const std::string& name) const;
  std::string header(const std::string& lowerCaseName) const;
};

// One exchange: a handler either answers once with `respond` or starts a stream and writes to
// it until `write` fails or `stopping()` is true.
class HttpExchange {
 public:
  HttpExchange(int socket, const std::vector<std::pair<std::string, std::string>>& extraHeaders,
               const std::atomic<bool>& stopping);
  void respond(int status, const std::string& type, const std::string& body);
  bool startStream(const std::string& type);
  bool write(const std::string& data);
  bool stopping() const { return stopping_.load(); }

 private:
  std::string head(int status, const std::string& type) const;

  const int socket_;
  const std::vector<std::pair<std::string, std::string>>& extraHeaders_;
  const std::atomic<bool>& stopping_;
  bool answered_ = false;
};

class BoundedHttpServer {
 public:
  // Decides from the request line and its query alone (the body has not been read) whether the
  // request may go on; else answers with the status and closes.
  using Gate = std::function<int(const HttpRequest& requestLineOnly)>;
  // Decides from the headers, still before the body; 0 lets it go on.
  using HeaderGate = std::function<int(const HttpRequest& withHeaders)>;
  using Handler = std::function<void(const HttpRequest&, HttpExchange&)>;

  BoundedHttpServer(HttpLimits limits, Gate gate, HeaderGate headerGate, Handler handler);
  ~BoundedHttpServer();
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // Headers every answer carries.
  void addHeader(const std::string& name, const std::string& value);
  // Listens on `address` at `port` (0: a free port the system picks); false with a reason.
  bool start(const std::string& address, int port, std::string& error);
  void stop();
  int port() const { return port_; }

 private:
  struct Pending;
  struct Worker;

  void readLoop();
  void acceptAll();
  void makeRoomFor(const std::string& peer);
  // False when the connection is done with (answered or closed).
  bool readMore(Pending& pending);
  void dispatch(std::unique_ptr<Pending> pending, HttpRequest request, size_t headEnd);
  void answer(int socket, std::string early, size_t bodyLength, HttpRequest request);
  void reapWorkers();

  const HttpLimits limits_;
  const Gate gate_;
  const HeaderGate headerGate_;
  const Handler handler_;
  std::vector<std::pair<std::string, std::string>> extraHeaders_;
  int listenSocket_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::list<std::unique_ptr<Pending>> pending_;  // oldest first; the reader thread's alone
  std::mutex workersMutex_;
  std::list<std::unique_ptr<Worker>> workers_;  // guarded by workersMutex_
};

// Closes a socket after a short answer, letting the peer read it before the close resets the
// connection.
void sendAndClose(int socket, const std::string& answer);
std::string statusText(int status);
std::string urlDecode(const std::string& text);

}  // namespace filespanel::webui
