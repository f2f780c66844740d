// The page's server attacked from this machine by a process without the token: requests with no
// end, bodies too large to hold, and connections held open slowly or idly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_peer.h"
#include "temp_home.h"
#include "web_ui_server.h"

namespace filespanel::webui {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

int connectTo(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  timeval timeout{5, 0};  // a test that goes wrong fails instead of hanging
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return socket;
}

// Sends `text` repeated up to `total` bytes; answers how much went out before the peer closed.
size_t sendUpTo(int socket, const std::string& text, size_t total) {
  size_t sent = 0;
  while (sent < total) {
    const ssize_t n = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent;
}

// What the server answered until it closed: empty when it closed without a word.
std::string readAll(int socket) {
  std::string out;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

// True when the server has closed the connection within `within`.
bool closedWithin(int socket, milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  char chunk[256];
  while (Clock::now() < deadline) {
    pollfd polled{socket, POLLIN, 0};
    if (::poll(&polled, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n <= 0) return true;
  }
  return false;
}

class AttackTest : public ::testing::Test {
 protected:
  explicit AttackTest(HttpLimits limits = HttpLimits()) : limits_(limits) {}

  void SetUp() override {
    std::ofstream(home_.path() / "index.html") << "<p>the page</p>";
    options_.stateDirectory = home_.path() / "state";
    host_ = std::make_unique<livehost::LiveHost>(options_);
    server_ = std::make_unique<WebUiServer>(*host_, home_.path(), limits_);
    std::string error;
    ASSERT_TRUE(server_->start(0, error)) << error;
  }

  std::string hostHeader() const { return "Host: 127.0.0.1:" + std::to_string(server_->port()); }

  // The person's own request for the page, and how long its answer took.
  std::string realRequest(milliseconds& took) {
    const Clock::time_point start = Clock::now();
    const int socket = connectTo(server_->port());
    const std::string request =
        "GET /?token=" + server_->token() + " HTTP/1.1\r\n" + hostHeader() + "\r\n\r\n";
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = readAll(socket);
    ::close(socket);
    took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    return answer;
  }

  HttpLimits limits_;
  testing::TempHome home_;
  livehost::LiveHostOptions options_;
  std::unique_ptr<livehost::LiveHost> host_;
  std::unique_ptr<WebUiServer> server_;
};

TEST_F(AttackTest, RequestsPastTheirBoundsAreRefusedBeforeTheyAreRead) {
  constexpr size_t kFlood = 32u << 20;
  const std::string line = "GET /?token=" + server_->token() + " HTTP/1.1\r\n";
  const struct {
    const char* name;
    std::string head;   // sent once
    std::string flood;  // then sent over and over, up to kFlood bytes
    const char* status;
  } cases[] = {
      {"a request line with no end", "GET /", std::string(4096, 'a'), "414"},
      {"headers with no end", line + hostHeader() + "\r\n", "X-Filler: aaaaaaaaaaaaaaaa\r\n",
       "431"},
      {"a body too large",
       "POST /action?token=" + server_->token() + " HTTP/1.1\r\n" + hostHeader() +
           "\r\nContent-Length: 536870912\r\n\r\n",
       std::string(4096, 'k'), "413"},
      {"a body of unknown length",
       "POST /action?token=" + server_->token() + " HTTP/1.1\r\n" + hostHeader() +
           "\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1000\r\n" + std::string(4096, 'k') + "\r\n", "501"},
      {"a request line without the token", "GET /?token=0 HTTP/1.1\r\n",
       "X-Filler: aaaaaaaaaaaaaaaa\r\n", "403"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int socket = connectTo(server_->port());
    ASSERT_GE(socket, 0);
    ::send(socket, c.head.data(), c.head.size(), MSG_NOSIGNAL);
    // The answer comes before the rest is read; the rest is never read, so the sender is cut off
    // long before it has sent everything (the sockets' buffers hold a few megabytes at most).
    size_t sent = 0;
    std::thread flooder([&] { sent = sendUpTo(socket, c.flood, kFlood); });
    std::string answer(64, '\0');
    pollfd polled{socket, POLLIN, 0};
    EXPECT_EQ(::poll(&polled, 1, 3000), 1);
    answer.resize(static_cast<size_t>(std::max<ssize_t>(0, ::recv(socket, answer.data(), 64, 0))));
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << answer;
    flooder.join();
    EXPECT_LT(sent, kFlood);
    ::close(socket);
  }
}

TEST_F(AttackTest, EightEndlessRequestLinesAtOnceLeaveTheResidentSetAsItWas) {
  const long before = static_cast<long>(testing::residentKilobytes());
  std::vector<std::thread> attackers;
  std::vector<size_t> sent(8);
  for (size_t i = 0; i < sent.size(); ++i) {
    attackers.emplace_back([this, &sent, i] {
      const int socket = connectTo(server_->port());
      sent[i] = sendUpTo(socket, std::string(65536, 'a'), 64u << 20);
      ::close(socket);
    });
  }
  for (std::thread& attacker : attackers) attacker.join();
  for (size_t n : sent) EXPECT_LT(n, 64u << 20);
  // Read whole, the eight would have held half a gigabyte.
  EXPECT_LT(static_cast<long>(testing::residentKilobytes()) - before, 32 * 1024);
  milliseconds took{};
  EXPECT_EQ(realRequest(took).substr(0, 12), "HTTP/1.1 200");
}

class SlowPeerTest : public AttackTest {
 protected:
  static HttpLimits fastLimits() {
    HttpLimits limits;
    limits.idleTimeout = milliseconds(300);
    limits.headTimeout = milliseconds(600);
    limits.maxPending = 64;
    limits.maxPendingPerPeer = 64;
    return limits;
  }
  SlowPeerTest() : AttackTest(fastLimits()) {}
};

TEST_F(SlowPeerTest, SlowAndIdleConnectionsAreClosedEarlyAndThePersonsRequestIsAnswered) {
  // Forty connections that send their request a byte at a time, and forty that say nothing:
  // more than the server keeps waiting at once.
  std::vector<int> idle;
  std::vector<int> slow;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(connectTo(server_->port()));
    slow.push_back(connectTo(server_->port()));
    ASSERT_GE(idle.back(), 0);
    ASSERT_GE(slow.back(), 0);
  }
  std::atomic<bool> done{false};
  std::thread dribbler([&] {
    while (!done.load()) {
      for (int socket : slow) ::send(socket, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(milliseconds(50));
    }
  });
  std::this_thread::sleep_for(milliseconds(100));
  for (int round = 0; round < 5; ++round) {
    milliseconds took{};
    const std::string answer = realRequest(took);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    EXPECT_NE(answer.find("the page"), std::string::npos);
    EXPECT_LT(took.count(), 1000);  // held up by them, it waited for seconds
    std::this_thread::sleep_for(milliseconds(60));
  }
  // Every one of them is closed by its deadline (with room for a loaded machine).
  for (int socket : idle) EXPECT_TRUE(closedWithin(socket, milliseconds(1500)));
  for (int socket : slow) EXPECT_TRUE(closedWithin(socket, milliseconds(1500)));
  done.store(true);
  dribbler.join();
  for (int socket : idle) ::close(socket);
  for (int socket : slow) ::close(socket);
}

TEST_F(SlowPeerTest, AFloodOfConnectionsFromOnePeerCannotCrowdOutANewRequest) {
  std::vector<int> flood;
  for (int i = 0; i < 300; ++i) {
    const int socket = connectTo(server_->port());
    ASSERT_GE(socket, 0);
    flood.push_back(socket);
  }
  milliseconds took{};
  EXPECT_EQ(realRequest(took).substr(0, 12), "HTTP/1.1 200");
  EXPECT_LT(took.count(), 1000);  // held up by them, it waited for seconds
  for (int socket : flood) ::close(socket);
}

}  // namespace
}  // namespace filespanel::webui
