/*
 * Serves HTTP/1.x over IPv4, one request per connection, within fixed limits on sizes, times and
 * counts. A single reader thread accepts connections and gathers each request's head in
 * `pending_`, which needs no lock because no other thread touches it while the reader runs. A head
 * that passes both gates and the limits moves with its socket to a worker thread, which reads the
 * body and calls the handler. `workersMutex_` guards the list of workers; the reader later joins
 * the finished ones and closes their sockets. Setting `stopping_` ends all of this for good, so a
 * stopped server cannot be started again.
 */
#include "bounded_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "percent_decode.h"

namespace filespanel::webui {
namespace {

using Clock = std::chrono::steady_clock;

// The most `sendAndClose` reads and throws away before closing: 16 full reads of its 4096-byte
// buffer. Without a bound, a peer that keeps sending could hold the reader thread there.
constexpr size_t kDrainLimit = 65536;

// The cast to unsigned char matters: `std::tolower` is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips spaces and tabs only. Text made of nothing else gives "", and past that check the second
// search always finds a character.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Shared by the query string and form bodies. Empty pairs are skipped and the first value of a
// repeated name stays, since `emplace` does not overwrite: "a=1&&b&a=2" gives a = "1" and b = "".
void addParams(const std::string& text, std::map<std::string, std::string>& params) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('&', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    if (!pair.empty()) {
      // Splitting comes before decoding, so an escaped "&" or "=" stays part of its value. Only
      // the first "=" divides: "x=1=2" gives x the value "1=2".
      const size_t equals = pair.find('=');
      params.emplace(urlDecode(pair.substr(0, equals)),
                     equals == std::string::npos ? "" : urlDecode(pair.substr(equals + 1)));
    }
    at = end + 1;
  }
}

// "GET /path?query HTTP/1.1"; false when the line is not of that form.
bool parseRequestLine(const std::string& line, HttpRequest& request) {
  // The target is what lies between the first and the last space, so one that itself contains a
  // space is kept whole. A line with fewer than two spaces is refused.
  const size_t firstSpace = line.find(' ');
  const size_t lastSpace = line.rfind(' ');
  if (firstSpace == std::string::npos || firstSpace == lastSpace) return false;
  const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string version = line.substr(lastSpace + 1);
  if (target.empty() || target[0] != '/' || version.rfind("HTTP/1.", 0) != 0) return false;
  request.method = line.substr(0, firstSpace);
  // The path is kept as it was sent, still percent-encoded; only the parameters are decoded. With
  // no "?", `substr` up to npos takes the whole target.
  const size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) addParams(target.substr(question + 1), request.params);
  return true;
}

// Takes the lines between the request line and the blank line. Names are stored in lower case,
// which is what `HttpRequest::header` looks up, and the first of two equal names wins. A line
// without a colon or with an empty name makes the whole head invalid.
bool parseHeaders(const std::string& text, HttpRequest& request) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    request.headers.emplace(lowerCase(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    at = end + 2;
  }
  return true;
}

// Loops because `send` may take only part of the data. On a socket prepared by `setBlocking`, a
// send that times out returns -1 and ends the loop with false. MSG_NOSIGNAL turns a connection
// closed by the peer into an error rather than a SIGPIPE that would end the process.
bool sendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Accepted sockets are non-blocking; this lets the handler's writes wait for a slow client, but no
// longer than the timeout for one `send`. 2500 ms becomes 2 s and 500000 us.
void setBlocking(int socket, std::chrono::milliseconds sendTimeout) {
  const int flags = fcntl(socket, F_GETFL, 0);
  fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(sendTimeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((sendTimeout.count() % 1000) * 1000);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// The address without the port, so that all connections from one host count together in
// `makeRoomFor`. If the lookup fails the result is "", and such connections are counted as one
// peer.
std::string peerOf(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

std::string urlDecode(const std::string& text) {
  // A form writes a space as "+"; a "+" of its own arrives escaped, so it survives the decoding.
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return standin::percentDecode(spaced);
}

// Gates and handlers may use a status not listed here; the client then reads "Error" as its
// reason, and the number still carries the meaning.
std::string statusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

void sendAndClose(int socket, const std::string& answer) {
  // The answer is small and the socket's buffer empty, so it goes out without blocking. Reading
  // what the peer has already sent keeps the close from resetting the connection before the
  // peer reads the answer; what it sends later is not waited for.
  ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(socket, SHUT_WR);
  char sink[4096];
  for (size_t drained = 0; drained < kDrainLimit;) {
    const ssize_t got = ::recv(socket, sink, sizeof sink, MSG_DONTWAIT);
    if (got <= 0) break;
    drained += static_cast<size_t>(got);
  }
  ::close(socket);
}

// A missing parameter and an empty one both give "".
std::string HttpRequest::param(const std::string& name) const {
  const auto found = params.find(name);
  return found == params.end() ? "" : found->second;
}

// The name must be given in lower case, as the keys are stored: "Host" finds nothing, "host" does.
std::string HttpRequest::header(const std::string& lowerCaseName) const {
  const auto found = headers.find(lowerCaseName);
  return found == headers.end() ? "" : found->second;
}

HttpExchange::HttpExchange(int socket,
                           const std::vector<std::pair<std::string, std::string>>& extraHeaders,
                           const std::atomic<bool>& stopping)
    : socket_(socket), extraHeaders_(extraHeaders), stopping_(stopping) {}

// Leaves out the blank line that ends a head, so the caller can add further headers; `respond`
// adds the length, `startStream` only the blank line.
std::string HttpExchange::head(int status, const std::string& type) const {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) + "\r\n";
  out += "Content-Type: " + type + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : extraHeaders_) out += name + ": " + value + "\r\n";
  return out;
}

// Only the first answer counts, whether it was a response or a stream. `BoundedHttpServer::answer`
// relies on this to send its fallback 404 after every handler.
void HttpExchange::respond(int status, const std::string& type, const std::string& body) {
  if (answered_) return;
  answered_ = true;
  const std::string out =
      head(status, type) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  sendAll(socket_, out.data(), out.size());
}

// Sends no Content-Length, so the client takes the end of the connection as the end of the body.
// False means that an answer was already begun or that the client could not be reached.
bool HttpExchange::startStream(const std::string& type) {
  if (answered_) return false;
  answered_ = true;
  const std::string out = head(200, type) + "\r\n";
  return sendAll(socket_, out.data(), out.size());
}

// False tells a streaming handler to return: the server is stopping or the send failed. A handler
// that ignores it holds up `stop`, which joins its thread.
bool HttpExchange::write(const std::string& data) {
  return !stopping() && sendAll(socket_, data.data(), data.size());
}

// A connection whose head is still arriving. It does not close its socket when destroyed: each
// path that drops one closes the socket itself or passes it to a worker.
struct BoundedHttpServer::Pending {
  int socket = -1;
  std::string peer;
  Clock::time_point accepted;
  std::string buffer;
  bool requestLineChecked = false;
  HttpRequest request;
};

// `done` is set as the thread's last step, so a join after it is short. The socket is closed only
// after that join; otherwise its number could be reused for a new connection while the thread
// still used it.
struct BoundedHttpServer::Worker {
  int socket = -1;
  std::atomic<bool> done{false};
  std::thread thread;
};

BoundedHttpServer::BoundedHttpServer(HttpLimits limits, Gate gate, HeaderGate headerGate,
                                     Handler handler)
    : limits_(limits),
      gate_(std::move(gate)),
      headerGate_(std::move(headerGate)),
      handler_(std::move(handler)) {}

BoundedHttpServer::~BoundedHttpServer() { stop(); }

// Call it before `start`: worker threads read the list without a lock. The refusals sent by
// `readMore` do not carry these headers.
void BoundedHttpServer::addHeader(const std::string& name, const std::string& value) {
  extraHeaders_.emplace_back(name, value);
}

// Returns with the server listening and the reader running, or false with `error` set. Port 0 lets
// the system choose, and `getsockname` then supplies the real one for `port_`.
bool BoundedHttpServer::start(const std::string& address, int port, std::string& error) {
  listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int pipeEnds[2];
  if (listenSocket_ < 0 || ::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot open a socket: ") + std::strerror(errno);
    return false;
  }
  wakeRead_ = pipeEnds[0];
  wakeWrite_ = pipeEnds[1];
  const int yes = 1;
  setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof bound;
  if (inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1 ||
      ::bind(listenSocket_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      ::listen(listenSocket_, 128) != 0 ||
      getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    error = "cannot listen on " + address + ": " + std::strerror(errno);
    stop();
    return false;
  }
  port_ = ntohs(bound.sin_port);
  reader_ = std::thread([this] { readLoop(); });
  return true;
}

// The order matters: once the reader is joined, nothing else touches `pending_` or adds a worker,
// so both lists can be emptied for good. Later calls return at once, which lets the destructor
// follow an explicit stop.
void BoundedHttpServer::stop() {
  if (stopping_.exchange(true)) return;
  // Wakes the reader from `poll`, which could otherwise sleep for about a second more.
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &byte, 1);
  }
  if (reader_.joinable()) reader_.join();
  for (const auto& pending : pending_) ::close(pending->socket);
  pending_.clear();
  std::list<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    // A worker blocked reading a body or writing a stream wakes up when its socket is shut.
    for (const auto& worker : workers_) ::shutdown(worker->socket, SHUT_RDWR);
    workers.swap(workers_);
  }
  // The joins happen outside the lock, on a list no other thread can see any more.
  for (const auto& worker : workers) {
    worker->thread.join();
    ::close(worker->socket);
  }
  for (int* fd : {&listenSocket_, &wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Each round reaps workers, closes late connections, waits for sockets, reads from those that are
// ready and accepts new ones. The wait is bounded by one second, so finished workers are collected
// even when nothing arrives.
void BoundedHttpServer::readLoop() {
  std::vector<pollfd> polled;
  while (!stopping_.load()) {
    reapWorkers();
    const Clock::time_point now = Clock::now();
    // A connection that has said nothing in time, or whose request is still incomplete at its
    // deadline, is closed: holding it would let a slow peer keep a place for ever.
    Clock::time_point nearest = now + std::chrono::seconds(1);
    for (auto it = pending_.begin(); it != pending_.end();) {
      const Clock::time_point deadline =
          (*it)->accepted + ((*it)->buffer.empty() ? limits_.idleTimeout : limits_.headTimeout);
      if (deadline <= now) {
        ::close((*it)->socket);
        it = pending_.erase(it);
        continue;
      }
      nearest = std::min(nearest, deadline);
      ++it;
    }
    // Places 0 and 1 are the listening socket and the wake pipe, so the connections start at 2, in
    // list order.
    polled.assign(1, pollfd{listenSocket_, POLLIN, 0});
    polled.push_back(pollfd{wakeRead_, POLLIN, 0});
    for (const auto& pending : pending_) polled.push_back(pollfd{pending->socket, POLLIN, 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now);
    // The cast rounds down, so one millisecond is added: with 0.4 ms left, a wait of 0 would spin
    // until the deadline.
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(wait.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 || stopping_.load()) continue;
    // Sockets are matched by position: the list is only changed below, after the matching.
    std::vector<Pending*> readable;
    size_t index = 2;
    for (const auto& pending : pending_) {
      if (polled[index++].revents != 0) readable.push_back(pending.get());
    }
    // One read per connection and round keeps a busy peer from starving the others. The pointers
    // stay valid while other entries are removed, because the list holds each connection by its
    // own heap pointer.
    for (Pending* pending : readable) {
      if (readMore(*pending)) continue;
      // A dispatched connection left an empty place behind; a closed one is dropped.
      pending_.remove_if(
          [pending](const std::unique_ptr<Pending>& p) { return !p || p.get() == pending; });
    }
    // Comes after the reading because accepting may evict a connection, which would leave a
    // pointer in `readable` dangling.
    if (polled[0].revents & POLLIN) acceptAll();
  }
}

// Accepts until the non-blocking listening socket has no more to give.
void BoundedHttpServer::acceptAll() {
  while (!stopping_.load()) {
    const int socket = ::accept4(listenSocket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      if (errno == EINTR) continue;
      // Out of descriptors: give the process a moment instead of spinning on the same error.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return;
    }
    auto pending = std::make_unique<Pending>();
    pending->socket = socket;
    pending->peer = peerOf(socket);
    pending->accepted = Clock::now();
    makeRoomFor(pending->peer);
    pending_.push_back(std::move(pending));
  }
}

// Called before the newcomer is added. A peer at its own limit loses its oldest connection;
// otherwise, when the list is full, the peer holding the most does. With `maxPending` 4 and a
// higher limit per peer, connections held as A, A, A, B make room for C by closing A's first.
// Connections are appended as they arrive, so the first match is the oldest.
void BoundedHttpServer::makeRoomFor(const std::string& peer) {
  std::map<std::string, size_t> counts;
  for (const auto& pending : pending_) ++counts[pending->peer];
  std::string loser;
  if (counts[peer] >= limits_.maxPendingPerPeer) {
    loser = peer;
  } else if (pending_.size() >= limits_.maxPending) {
    loser = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
              return a.second < b.second;
            })->first;
  } else {
    return;
  }
  // The oldest is the one most likely to be a slow peer's: a real request arrives whole at once.
  const auto oldest = std::find_if(pending_.begin(), pending_.end(), [&loser](const auto& pending) {
    return pending->peer == loser;
  });
  ::close((*oldest)->socket);
  pending_.erase(oldest);
}

// Advances one connection by one read. True keeps it waiting for more; false means its socket is
// closed or now belongs to a worker, and the caller must drop the entry. The gates run here, on
// the reader thread, so a slow gate delays every connection.
bool BoundedHttpServer::readMore(Pending& pending) {
  const auto refuse = [&pending](int status) {
    sendAndClose(pending.socket, "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return false;
  };
  // Never more than the head's bound is read before the head has been checked.
  char chunk[4096];
  // The room stays above zero because a buffer that reaches `maxHead` without a complete head is
  // refused below. This needs `maxRequestLine` to be smaller than `maxHead`.
  const size_t room = std::min(sizeof chunk, limits_.maxHead - pending.buffer.size());
  const ssize_t got = ::recv(pending.socket, chunk, room, 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  if (got <= 0) {
    ::close(pending.socket);
    return false;
  }
  pending.buffer.append(chunk, static_cast<size_t>(got));

  // The request line is checked once, as soon as it is whole, so an unwanted request is turned
  // away before its headers are awaited. A gate returns 0 to let a request pass, or the status to
  // refuse it with.
  if (!pending.requestLineChecked) {
    const size_t lineEnd = pending.buffer.find("\r\n");
    if (lineEnd == std::string::npos) {
      return pending.buffer.size() > limits_.maxRequestLine ? refuse(414) : true;
    }
    if (lineEnd > limits_.maxRequestLine) return refuse(414);
    if (!parseRequestLine(pending.buffer.substr(0, lineEnd), pending.request)) return refuse(400);
    if (pending.request.method != "GET" && pending.request.method != "POST") return refuse(405);
    if (const int status = gate_(pending.request); status != 0) return refuse(status);
    pending.requestLineChecked = true;
  }
  const size_t headEnd = pending.buffer.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    return pending.buffer.size() >= limits_.maxHead ? refuse(431) : true;
  }
  // With "GET / HTTP/1.1", "Host: a" and a blank line, `lineEnd` is 14 and `headEnd` 23: the
  // headers are the 7 characters from 16, and the body starts at 27. Without headers the two
  // positions are equal and there is nothing to parse.
  const size_t lineEnd = pending.buffer.find("\r\n");
  HttpRequest request = std::move(pending.request);
  if (headEnd > lineEnd &&
      !parseHeaders(pending.buffer.substr(lineEnd + 2, headEnd - lineEnd - 2), request)) {
    return refuse(400);
  }
  // Only Content-Length is understood as a body's framing, so a chunked body could not be told
  // from what follows it.
  if (!request.header("transfer-encoding").empty()) return refuse(501);
  const std::string length = request.header("content-length");
  // At most nine digits reach `std::stoul`, so it can neither throw nor overflow. A longer number
  // is refused as too large, anything but digits as malformed.
  if (!length.empty() &&
      (length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos)) {
    return length.find_first_not_of("0123456789") == std::string::npos ? refuse(413) : refuse(400);
  }
  if (!length.empty() && std::stoul(length) > limits_.maxBody) return refuse(413);
  if (const int status = headerGate_(request); status != 0) return refuse(status);
  {
    // The count cannot grow between this check and `dispatch`, since only this thread adds
    // workers. Finished workers count until they are reaped.
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (workers_.size() >= limits_.maxActive) return refuse(503);
  }
  const auto owned = std::find_if(pending_.begin(), pending_.end(),
                                  [&pending](const auto& p) { return p.get() == &pending; });
  // Moving the pointer out leaves an empty entry, which `readLoop` removes before anything else
  // walks the list.
  std::unique_ptr<Pending> taken = std::move(*owned);
  dispatch(std::move(taken), std::move(request), headEnd + 4);
  return false;
}

void BoundedHttpServer::dispatch(std::unique_ptr<Pending> pending, HttpRequest request,
                                 size_t headEnd) {
  // Read before the request is moved into the thread. `readMore` has already checked the number.
  const std::string length = request.header("content-length");
  const size_t bodyLength = length.empty() ? 0 : std::stoul(length);
  auto worker = std::make_unique<Worker>();
  worker->socket = pending->socket;
  Worker& started = *worker;
  // The read that completed the head may have brought the start of the body along.
  std::string early = pending->buffer.substr(headEnd);
  std::lock_guard<std::mutex> lock(workersMutex_);
  // The thread refers to the Worker itself, not to the list's pointer, so moving that pointer
  // between lists is harmless.
  started.thread = std::thread(
      [this, &started, early = std::move(early), bodyLength, request = std::move(request)]() {
        answer(started.socket, early, bodyLength, request);
        ::shutdown(started.socket, SHUT_WR);
        started.done.store(true);
      });
  workers_.push_back(std::move(worker));
}

// Runs on the worker's thread. A body that does not arrive whole, because of the deadline, a
// closed connection or a stop, ends the exchange without an answer and without calling the
// handler.
void BoundedHttpServer::answer(int socket, std::string early, size_t bodyLength,
                               HttpRequest request) {
  // The body's length was checked against its bound before any of it was read.
  const Clock::time_point deadline = Clock::now() + limits_.bodyTimeout;
  // Bytes beyond the stated length are dropped, as the connection serves no second request.
  std::string body = early.substr(0, bodyLength);
  // A client that asks before it sends its body (curl does for a few KB) is told to go on.
  if (body.size() < bodyLength && lowerCase(request.header("expect")) == "100-continue") {
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    ::send(socket, kContinue.data(), kContinue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  char chunk[4096];
  while (body.size() < bodyLength && !stopping_.load()) {
    // Worked out anew each time against one deadline for the whole body, so a client sending a
    // byte now and then gains no extra time.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd polled{socket, POLLIN, 0};
    if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) <= 0) return;
    const ssize_t got =
        ::recv(socket, chunk, std::min(sizeof chunk, bodyLength - body.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return;
    body.append(chunk, static_cast<size_t>(got));
  }
  if (body.size() < bodyLength) return;
  setBlocking(socket, limits_.writeTimeout);
  // A prefix match, since a charset may follow the type. Query parameters are already in the map
  // and win: "?id=1" with "id=2" in the body gives "1".
  if (lowerCase(request.header("content-type")).rfind("application/x-www-form-urlencoded", 0) ==
      0) {
    addParams(body, request.params);
  }
  request.body = std::move(body);
  HttpExchange exchange(socket, extraHeaders_, stopping_);
  handler_(request, exchange);
  // Does nothing when the handler has answered.
  exchange.respond(404, "text/plain; charset=utf-8", "not found\n");
}

// Runs on the reader thread only. Finished workers are taken out under the lock and joined after
// it, so the lock is held briefly.
void BoundedHttpServer::reapWorkers() {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if ((*it)->done.load()) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& worker : finished) {
    worker->thread.join();
    ::close(worker->socket);
  }
}

}  // namespace filespanel::webui
