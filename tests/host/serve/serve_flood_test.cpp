#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_socket.h"
#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

namespace {

int connected_socket(int port) { return lrv::testing::loopback_connection(port); }

int threads_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// The program started, then held to `limit` descriptors, below what it planned its connections for.
std::unique_ptr<lrv::testing::ServedProgram> started_with_file_limit(const std::vector<std::string>& env,
                                                                     rlim_t limit) {
  auto program = std::make_unique<lrv::testing::ServedProgram>(env);
  rlimit low{limit, limit};
  if (program->started()) {
    EXPECT_EQ(::prlimit(program->pid(), RLIMIT_NOFILE, &low, nullptr), 0);
  }
  return program;
}

// This process may open as many descriptors as it is allowed to.
void raise_own_file_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

int connecting_socket(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

void send_text(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

std::string head(int port, const std::string& first_line, const std::string& more = {}) {
  return first_line + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more + "\r\n";
}

using Clock = std::chrono::steady_clock;

}  // namespace

TEST(ServeFlood, IdleConnectionsBeyondTheFileLimitLeaveServeModeServing) {
  lrv::testing::TempFolder dir;
  auto program =
      started_with_file_limit(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"), 64);
  ASSERT_TRUE(program->started());
  ASSERT_EQ(program->call("plugin%3Aapp%7Cversion")["ok"], true);
  const int threads_at_start = threads_of(program->pid());

  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(connected_socket(program->port()));
  // Long enough for the server to take what it can and meet the file limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int fd : idle)
    if (fd >= 0) ::close(fd);

  EXPECT_EQ(::waitpid(program->pid(), nullptr, WNOHANG), 0) << "serve mode ended";
  EXPECT_EQ(program->call("plugin%3Aapp%7Cversion")["ok"], true);
  // Only guards against a hang: threads that end do so soon after their connection.
  int threads = threads_of(program->pid());
  for (int i = 0; i < 100 && threads != threads_at_start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    threads = threads_of(program->pid());
  }
  EXPECT_EQ(threads, threads_at_start);
}

TEST(ServeFlood, IdleAndQueuedConnectionsWithoutTheTokenLeaveACallAnswered) {
  raise_own_file_limit();
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  std::vector<int> held;
  for (int i = 0; i < 300; ++i) held.push_back(connected_socket(program.port()));
  for (int i = 0; i < 1000; ++i) held.push_back(connecting_socket(program.port()));
  const auto asked = Clock::now();
  // The bound is a lock-out's, not a speed figure: the idle ones must not hold the call for their idle time.
  EXPECT_EQ(program.call("plugin%3Aapp%7Cversion", nlohmann::json::object(), 10)["ok"], true);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10));
  for (int fd : held)
    if (fd >= 0) ::close(fd);
}

TEST(ServeFlood, OnlyAConnectionThatSentTheTokenStaysOpenWhileIdle) {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  const int port = program.port();
  struct Case {
    const char* name;
    std::string sent;  // at once
    bool trickles;     // then one byte of an endless header every half second
    bool stays_open;
  };
  const std::string call = head(port, "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1",
                                "X-Lrv-Token: " + program.token() + "\r\nContent-Length: 2\r\n") +
                           "{}";
  const std::vector<Case> cases = {
      {"silent", "", false, false},
      {"a head that trickles in",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: ", true, false},
      {"a page read, then idle", head(port, "GET / HTTP/1.1"), false, false},
      {"a call with the token, then idle", call, false, true},
  };
  struct Watched {
    int fd;
    std::optional<Clock::duration> closed_after;
  };
  const auto opened = Clock::now();
  std::vector<Watched> watched;
  for (const Case& c : cases) {
    watched.push_back({connecting_socket(port), std::nullopt});
    pollfd ready{watched.back().fd, POLLOUT, 0};
    ::poll(&ready, 1, 2000);
    if (!c.sent.empty()) send_text(watched.back().fd, c.sent);
  }
  auto last_trickle = opened;
  while (Clock::now() - opened < std::chrono::seconds(9)) {
    const bool trickle = Clock::now() - last_trickle >= std::chrono::milliseconds(500);
    if (trickle) last_trickle = Clock::now();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (watched[i].closed_after) continue;
      if (trickle && cases[i].trickles) send_text(watched[i].fd, "a");
      char buf[65536];
      ssize_t n = ::recv(watched[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        watched[i].closed_after = Clock::now() - opened;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].stays_open) {
      EXPECT_FALSE(watched[i].closed_after);
    } else {
      ASSERT_TRUE(watched[i].closed_after);
      EXPECT_LT(*watched[i].closed_after, std::chrono::seconds(8));
    }
    ::close(watched[i].fd);
  }
  EXPECT_EQ(program.call("plugin%3Aapp%7Cversion")["ok"], true);
}

namespace {

struct NulCase {
  const char* name;
  std::string head;  // up to the blank line; a call carries its two bytes of body
  const char* status;
};

// Heads with a NUL in every part and at every part's end, and their plain neighbours.
std::vector<NulCase> nul_cases(const lrv::testing::ServedProgram& program) {
  const std::string port = std::to_string(program.port());
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  const std::string token = "X-Lrv-Token: " + program.token() + "\r\n";
  const std::string origin = "Origin: http://127.0.0.1:" + port;
  const std::string nul(1, '\0');
  const std::string call = "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\n";
  const std::string body = "Content-Length: 2\r\n";
  using Case = NulCase;
  return {
      Case{"plain", call + host + token + body, "HTTP/1.1 200"},
      Case{"plain, with its origin", call + host + token + origin + "\r\n" + body, "HTTP/1.1 200"},
      Case{"a page read", "GET /index.html HTTP/1.1\r\n" + host, "HTTP/1.1 200"},
      Case{"plain, LF line ends",
           "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\nHost:127.0.0.1:" + port +
               "\nX-Lrv-Token: " + program.token() + "\nContent-Length: 2\n",
           "HTTP/1.1 200"},
      Case{"after the Host", call + "Host: 127.0.0.1:" + port + nul + "evil\r\n" + token + body,
           "HTTP/1.1 400"},
      Case{"after the token", call + host + "X-Lrv-Token: " + program.token() + nul + "x\r\n" + body,
           "HTTP/1.1 400"},
      Case{"in another value", call + host + token + "X-Other: a" + nul + "b\r\n" + body, "HTTP/1.1 400"},
      Case{"in a name", call + host + token + "X-Ot" + nul + "her: ab\r\n" + body, "HTTP/1.1 400"},
      Case{"after the Host, no blank after the colon",
           call + "Host:127.0.0.1:" + port + nul + "e\r\n" + token + body, "HTTP/1.1 400"},
      Case{"after the Host, LF line ends",
           "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\nHost:127.0.0.1:" + port + nul +
               "e\nX-Lrv-Token: " + program.token() + "\nContent-Length: 2\n",
           "HTTP/1.1 400"},
      Case{"in the path", "POST /ipc/plugin%3Aapp%7Cversion" + nul + "x HTTP/1.1\r\n" + host + token + body,
           "HTTP/1.1 400"},
      // A NUL as the last byte of a part, where the library cuts the part anyway.
      Case{"ending the method",
           "POST" + nul + " /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\n" + host + token + body, "HTTP/1.1 400"},
      Case{"ending the target",
           "POST /ipc/plugin%3Aapp%7Cversion" + nul + " HTTP/1.1\r\n" + host + token + body, "HTTP/1.1 400"},
      Case{"ending a page's path", "GET /index.html" + nul + " HTTP/1.1\r\n" + host, "HTTP/1.1 400"},
      Case{"ending the version", "GET /index.html HTTP/1.1" + nul + "\r\n" + host, "HTTP/1.1 400"},
      Case{"ending the Host", call + "Host: 127.0.0.1:" + port + nul + "\r\n" + token + body, "HTTP/1.1 400"},
      Case{"ending the token", call + host + "X-Lrv-Token: " + program.token() + nul + "\r\n" + body,
           "HTTP/1.1 400"},
      Case{"ending the origin", call + host + token + origin + nul + "\r\n" + body, "HTTP/1.1 400"},
      Case{"as a whole value", call + host + token + "X-A: " + nul + "\r\n" + body, "HTTP/1.1 400"},
      Case{"ending the length", call + host + token + "Content-Length: 2" + nul + "\r\n", "HTTP/1.1 400"},
      Case{"ending a page read's Host", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + nul + "\r\n",
           "HTTP/1.1 400"},
  };
}

// What the server answers to `sent` on a new connection, up to its close.
std::string exchange(int port, const std::string& sent) {
  int fd = connected_socket(port);
  if (fd < 0) return "no connection";
  send_text(fd, sent);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

std::string closing(const NulCase& c) {
  return c.head + "Connection: close\r\n\r\n" + (c.head.starts_with("POST") ? "{}" : "");
}

}  // namespace

TEST(ServeFlood, AHeadWithANulByteIsRefused) {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  for (const NulCase& c : nul_cases(program)) {
    SCOPED_TRACE(c.name);
    const std::string reply = exchange(program.port(), closing(c));
    EXPECT_TRUE(reply.starts_with(c.status)) << reply;
  }
}

TEST(ServeFlood, ALaterHeadWithANulByteOnAConnectionKeptOpenIsRefused) {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  const std::string port = std::to_string(program.port());
  const std::string call = "POST /ipc/plugin%3Aapp%7Cversion HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                           "\r\nX-Lrv-Token: " + program.token() + "\r\nContent-Length: 2\r\n\r\n{}";
  std::vector<NulCase> cases = nul_cases(program);
  // A browser's later heads: a page file with a query and a cookie, blanks around a value.
  cases.push_back(
      {"a page file with a query and a cookie",
       "GET /index.html?v=1&x=&y HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nCookie: a=b; c=d\r\n",
       "HTTP/1.1 200"});
  cases.push_back({"blanks around a value",
                   "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Pad:  a \t\r\nX-E:\r\n",
                   "HTTP/1.1 200"});
  for (NulCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A later head is read in place by the library, and must end its lines with CR LF as a browser does.
    if (c.head.find("\r\n") == std::string::npos) c.status = "HTTP/1.1 400";
    const std::string reply = exchange(program.port(), call + closing(c));
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
    const std::size_t second = reply.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << reply;
    EXPECT_EQ(reply.substr(second, 12), c.status) << reply;
  }
}

namespace {

// What came back on the connection until the server closed it, and whether it
// did so within `wait`.
struct Closing {
  std::string reply;
  bool closed = false;
};

Closing read_until_closed(int fd, std::chrono::seconds wait) {
  Closing out;
  const auto until = Clock::now() + wait;
  char buf[4096];
  while (Clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      out.closed = true;
      break;
    }
    out.reply.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

TEST(ServeFlood, AConnectionWithoutTheTokenIsClosedOnceAnsweredAndReadsNoBody) {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  const int port = program.port();
  const std::string token = "X-Lrv-Token: " + program.token() + "\r\n";
  struct Case {
    const char* name;
    std::string sent;
    const char* status;
  };
  for (const Case& c : {
           Case{"a page read", head(port, "GET / HTTP/1.1"), "HTTP/1.1 200"},
           Case{"a page read with an empty body", head(port, "GET / HTTP/1.1", "Content-Length: 0\r\n"),
                "HTTP/1.1 200"},
           Case{"a page read with a body", head(port, "GET / HTTP/1.1", "Content-Length: 5\r\n"),
                "HTTP/1.1 400"},
           Case{"a page file with a body", head(port, "GET /index.html HTTP/1.1", "Content-Length: 5\r\n"),
                "HTTP/1.1 400"},
           Case{"a HEAD with a body", head(port, "HEAD / HTTP/1.1", "Content-Length: 5\r\n"), "HTTP/1.1 400"},
           Case{"a page read with a chunked body",
                head(port, "GET / HTTP/1.1", "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 400"},
           Case{"a page read with the token and a body",
                head(port, "GET / HTTP/1.1", token + "Content-Length: 5\r\n"), "HTTP/1.1 400"},
       }) {
    SCOPED_TRACE(c.name);
    int fd = connected_socket(port);
    ASSERT_GE(fd, 0);
    send_text(fd, c.sent);
    // The body, if any, trickles in and never ends; the server must not wait for it.
    Closing got;
    for (int i = 0; i < 12 && !got.closed; ++i) {
      send_text(fd, "a");
      Closing part = read_until_closed(fd, std::chrono::seconds(1));
      got.reply += part.reply;
      got.closed = part.closed;
    }
    ::close(fd);
    EXPECT_TRUE(got.reply.starts_with(c.status)) << got.reply;
    EXPECT_TRUE(got.closed);
  }
}

TEST(ServeFlood, ATricklingBodyWithoutTheTokenLeavesACallAnswered) {
  raise_own_file_limit();
  lrv::testing::TempFolder dir;
  auto program =
      started_with_file_limit(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"), 64);
  ASSERT_TRUE(program->started());
  std::vector<int> held;
  for (int i = 0; i < 80; ++i) {
    held.push_back(connected_socket(program->port()));
    send_text(held.back(), head(program->port(), "GET / HTTP/1.1", "Content-Length: 1000000\r\n"));
  }
  const auto opened = Clock::now();
  bool answered = false;
  while (!answered && Clock::now() - opened < std::chrono::seconds(20)) {
    for (int fd : held) send_text(fd, "a");
    answered = program->call("plugin%3Aapp%7Cversion", nlohmann::json::object(), 1)["ok"] == true;
  }
  EXPECT_TRUE(answered);
  for (int fd : held)
    if (fd >= 0) ::close(fd);
}

TEST(ServeFlood, BodiesSentWithoutTheTokenAreNotHeld) {
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  ASSERT_TRUE(program.started());
  ASSERT_EQ(program.call("plugin%3Aapp%7Cversion")["ok"], true);
  // Once reset, the peak starts from what the program holds now and only grows.
  lrv::testing::reset_peak_memory(program.pid());
  const std::size_t before = lrv::testing::memory_kib(program.pid(), "VmHWM");
  constexpr std::size_t body_size = std::size_t{60} << 20;
  const std::string chunk(std::size_t{1} << 20, 'a');
  std::vector<std::thread> senders;
  for (const char* line :
       {"GET / HTTP/1.1", "HEAD / HTTP/1.1", "GET /index.html HTTP/1.1", "GET / HTTP/1.1"}) {
    senders.emplace_back([&, line] {
      int fd = connected_socket(program.port());
      send_text(fd, head(program.port(), line, "Content-Length: " + std::to_string(body_size) + "\r\n"));
      for (std::size_t sent = 0; sent < body_size; sent += chunk.size())
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
      ::close(fd);
    });
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(program.call("plugin%3Aapp%7Cversion")["ok"], true);
  // Four bodies held would take 240 MiB; the bound leaves room for the allocator.
  EXPECT_LT(lrv::testing::peak_growth_kib(program.pid(), before), std::size_t{32} << 10);
}

namespace {

// Connections that each send the same bytes, never read what comes back and, once the server ends
// them, connect and send them again at once, on a thread of their own until the object goes. A small
// receive buffer keeps a long answer waiting to be read.
class HeadFlood {
 public:
  HeadFlood(int port, int count, std::string sent, int receive_buffer = 0)
      : port_(port),
        sent_(std::move(sent)),
        receive_buffer_(receive_buffer),
        fds_(static_cast<std::size_t>(count), -1) {
    thread_ = std::thread([this] { run(); });
  }
  ~HeadFlood() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  HeadFlood(const HeadFlood&) = delete;
  HeadFlood& operator=(const HeadFlood&) = delete;

  long reconnects() const { return reconnects_; }

 private:
  int open_one() {
    const int fd = lrv::testing::loopback_connection(port_, receive_buffer_);
    if (fd >= 0) send_text(fd, sent_);
    return fd;
  }
  void run() {
    for (int& fd : fds_) fd = open_one();
    std::vector<pollfd> ready(fds_.size());
    while (!stop_) {
      // Only the server's end wakes a connection: what it sends stays unread.
      for (std::size_t i = 0; i < fds_.size(); ++i) ready[i] = {fds_[i], POLLRDHUP, 0};
      if (::poll(ready.data(), ready.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] >= 0 && ready[i].revents == 0) continue;
        if (fds_[i] >= 0) ::close(fds_[i]);
        fds_[i] = open_one();
        ++reconnects_;
      }
    }
  }

  const int port_;
  const std::string sent_;
  const int receive_buffer_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long> reconnects_{0};
  std::thread thread_;
};

// The shapes of untokened connections a flood sends: part of a head; a whole head for the page's
// script, whose answer stays unread in the small receive buffer; a whole head for the page
// document, answered and closed at once, so that its connections come again as fast as they can.
enum class FloodShape { partial_heads, unread_answers, answered_heads };

// The page script's path, from the page document the program serves; "" when it names none.
std::string page_script(int port) {
  const std::string page = ::exchange(port, head(port, "GET / HTTP/1.1", "Connection: close\r\n"));
  const std::size_t at = page.find("/assets/index-");
  return at == std::string::npos ? "" : page.substr(at, page.find('"', at) - at);
}

// How many of 15 tokened calls serve mode answers while 900 connections without the token reconnect,
// each sending the flood's shape, the program and this process held to 1,100 descriptors: run in a
// child of its own, as the hard limit cannot be raised again.
int tokened_calls_answered_under_flood(FloodShape shape) {
  rlimit limit{1100, 1100};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  lrv::testing::TempFolder dir;
  lrv::testing::ServedProgram program(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"));
  if (!program.started()) return -1;
  const int port = program.port();
  const std::string script = page_script(port);
  if (script.empty()) return -1;
  const std::string sent = shape == FloodShape::partial_heads
                               ? "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: "
                           : shape == FloodShape::unread_answers ? head(port, "GET " + script + " HTTP/1.1")
                                                                 : head(port, "GET / HTTP/1.1");
  HeadFlood flood(port, 900, sent, 4096);
  // Long enough for the flood to fill every connection the untokened may hold.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int answered = 0;
  for (int i = 0; i < 15; ++i)
    if (program.call("plugin%3Aapp%7Cversion", nlohmann::json::object(), 10)["ok"] == true) ++answered;
  std::fprintf(stderr, "%d of 15 tokened calls answered; the flood reconnected %ld times\n", answered,
               flood.reconnects());
  return answered;
}

}  // namespace

TEST(ServeFlood, ReconnectingPartialHeadsBeyondTheFileLimitLeaveTheTokenedCallsAnswered) {
  EXPECT_EXIT(std::exit(tokened_calls_answered_under_flood(FloodShape::partial_heads)),
              ::testing::ExitedWithCode(15), "");
}

TEST(ServeFlood, ReconnectingWholeHeadsBeyondTheFileLimitLeaveTheTokenedCallsAnswered) {
  for (FloodShape shape : {FloodShape::unread_answers, FloodShape::answered_heads}) {
    SCOPED_TRACE(shape == FloodShape::unread_answers ? "answers never read" : "answered at once");
    EXPECT_EXIT(std::exit(tokened_calls_answered_under_flood(shape)), ::testing::ExitedWithCode(15), "");
  }
}
