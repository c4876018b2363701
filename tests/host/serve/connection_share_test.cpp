// Connections without a trusted head hold at most their share of the server: a new connection that
// finds no room takes the place of the oldest of them, whether its head is partial or its answer
// waits, so the trusted ones always get through.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/loopback_http.h"
#include "tests/support/loopback_socket.h"

using namespace lrv::host;

namespace {

// A server held to 60 descriptors (30 connections, 7 of them kept for trusted heads) in a child of
// its own, which serves until it is killed. A head with "X-Lrv-Token: good" is trusted; "/big" is
// answered with 5 MiB, more than the sockets' buffers take, anything else with "ok".
pid_t start_server(int& port) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child != 0) {
    ::close(pipe_fds[1]);
    if (child < 0 || ::read(pipe_fds[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(pipe_fds[0]);
    return child;
  }
  ::close(pipe_fds[0]);
  const rlimit limit{60, 60};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(1);
  HttpRoutes routes;
  routes.screen = [](const HttpRequest& head) {
    Screening screening;
    screening.trusted = head.value("x-lrv-token") == "good";
    return screening;
  };
  routes.answer = [](HttpRequest& request, HttpReply reply) {
    reply(HttpResponse{200, {}, request.target == "/big" ? std::string(5 << 20, 'x') : "ok"});
  };
  LoopbackHttp server(0, 1024, routes);
  const int bound = server.port();
  if (::write(pipe_fds[1], &bound, sizeof bound) != sizeof bound) ::_exit(1);
  for (;;) ::pause();
}

// A trusted request sent whole on a new connection; -1 when none could be opened.
int send_trusted_call(int port) {
  const int fd = lrv::testing::loopback_connection(port);
  if (fd < 0) return -1;
  const std::string request =
      "GET /call HTTP/1.1\r\nHost: x\r\nX-Lrv-Token: good\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

// Whether the call sent on `fd` is answered before the server closes it; closes `fd`.
bool trusted_answer_came(int fd) {
  if (fd < 0) return false;
  std::string reply;
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply.starts_with("HTTP/1.1 200") && reply.ends_with("\r\n\r\nok");
}

bool trusted_call_answered(int port) { return trusted_answer_came(send_trusted_call(port)); }

// Connections that each send `sent` and read nothing.
std::vector<int> untrusted_connections(int port, int count, const char* sent) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = lrv::testing::loopback_connection(port, 4096);
    if (fd >= 0) ::send(fd, sent, std::char_traits<char>::length(sent), MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  return fds;
}

void close_all(std::vector<int>& fds) {
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  fds.clear();
}

}  // namespace

TEST(ConnectionShare, TrustedCallsGetThroughEveryShapeOfUntrustedConnection) {
  struct Case {
    const char* what;
    const char* sent;
  };
  for (const Case& c :
       {Case{"partial heads", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: "},
        Case{"whole heads whose answer is never read", "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"}}) {
    SCOPED_TRACE(c.what);
    int port = 0;
    const pid_t server = start_server(port);
    ASSERT_GT(server, 0);
    ASSERT_GT(port, 0);
    // More than the untrusted share holds; none reads.
    std::vector<int> untrusted;
    for (int i = 0; i < 30; ++i) {
      const int fd = lrv::testing::loopback_connection(port, 4096);
      if (fd >= 0) ::send(fd, c.sent, std::char_traits<char>::length(c.sent), MSG_NOSIGNAL);
      untrusted.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int answered = 0;
    for (int i = 0; i < 10; ++i) answered += trusted_call_answered(port) ? 1 : 0;
    EXPECT_EQ(answered, 10);
    for (int fd : untrusted)
      if (fd >= 0) ::close(fd);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
  }
}

// A server that cannot keep up: while it stands still, a trusted call comes and then a crowd of
// untrusted connections, more than all the connections it holds, all of them waiting for it
// together. It sheds the untrusted ones and answers the trusted call, whatever shape they have.
TEST(ConnectionShare, AServerBehindItsConnectionsShedsUntrustedOnesBeforeATrustedCall) {
  struct Case {
    const char* what;
    const char* sent;
  };
  for (const Case& c :
       {Case{"partial heads", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: "},
        Case{"whole heads whose answer is never read", "GET /big HTTP/1.1\r\nHost: x\r\n\r\n"},
        Case{"whole heads answered at once", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"}}) {
    SCOPED_TRACE(c.what);
    int port = 0;
    const pid_t server = start_server(port);
    ASSERT_GT(server, 0);
    ASSERT_GT(port, 0);
    std::vector<int> held = untrusted_connections(port, 30, c.sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int answered = 0;
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
      ::kill(server, SIGSTOP);
      const int call = send_trusted_call(port);
      std::vector<int> crowd = untrusted_connections(port, 60, c.sent);
      ::kill(server, SIGCONT);
      answered += trusted_answer_came(call) ? 1 : 0;
      close_all(crowd);
    }
    EXPECT_EQ(answered, rounds);
    close_all(held);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
  }
}
