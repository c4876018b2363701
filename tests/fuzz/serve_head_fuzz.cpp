// Serve mode's own checks of a head, on the real server: any bytes on a connection get an HTTP answer
// or none, and a first head that holds a NUL byte is never answered 200.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "host/serve/loopback_http.h"

namespace {

lrv::host::LoopbackHttp& server() {
  static auto http = [] {
    lrv::host::HttpRoutes routes;
    // A head with "X-T: 1" is trusted, as the run's token would make it; every head passes.
    routes.screen = [](const lrv::host::HttpRequest& head) {
      return lrv::host::Screening{std::nullopt, head.value("x-t") == "1"};
    };
    routes.answer = [](lrv::host::HttpRequest& request, lrv::host::HttpReply reply) {
      reply({200, {{"Content-Type", "text/plain"}}, std::to_string(request.body.size())});
    };
    return std::make_unique<lrv::host::LoopbackHttp>(0, 4096, std::move(routes));
  }();
  return *http;
}

// Whether the first head of what is sent holds a NUL: the bytes before its first empty line, lines
// ending at LF, after the empty lines a client may send before it.
bool first_head_holds_nul(std::string_view sent) {
  std::size_t from = sent.find_first_not_of("\r\n");
  if (from == std::string_view::npos) return false;
  std::string_view head = sent.substr(from);
  for (std::string_view end : {"\n\n", "\n\r\n"}) {
    const std::size_t at = head.find(end);
    if (at != std::string_view::npos) head = head.substr(0, at);
  }
  return head.find('\0') != std::string_view::npos;
}

// A connection to the server; under load connect() may fail for a while, which is this target's
// own trouble, not the server's: it is retried, and a lasting failure skips the input.
int connected() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(server().port()));
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::perror("set-up: no connection to the server, input skipped");
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = connected();
  if (fd < 0) return -1;
  ::send(fd, data, size, MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[4096];
  pollfd ready{fd, POLLIN, 0};
  // The answer, or nothing: what comes until the server closes or falls silent. The deadlines of
  // held connections are the tests' to check, as each takes seconds.
  for (bool closed = false; !closed && ::poll(&ready, 1, 30) == 1;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
    closed = n <= 0;
  }
  FUZZ_CHECK(reply.empty() || reply.starts_with("HTTP/1."));
  const std::string_view sent(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(!first_head_holds_nul(sent) || !reply.starts_with("HTTP/1.1 200"));
  // A reset close leaves no TIME_WAIT behind, so a long run keeps its ports.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
