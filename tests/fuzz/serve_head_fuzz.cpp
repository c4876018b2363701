// Serve mode's own checks of a head, on the real server: any bytes on a connection get an HTTP answer
// or none, and no head with a NUL in a name or a value reaches the screen.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "host/serve/loopback_http.h"

namespace {

lrv::host::LoopbackHttp& server() {
  static auto http = [] {
    lrv::host::HttpRoutes routes;
    // A head with "X-T: 1" is trusted, as the run's token would make it.
    routes.screen = [](const lrv::host::HttpRequest& head) {
      for (const auto& [name, value] : head.headers)
        FUZZ_CHECK(name.find('\0') == std::string::npos && value.find('\0') == std::string::npos);
      return lrv::host::Screening{std::nullopt, head.value("x-t") == "1"};
    };
    routes.answer = [](lrv::host::HttpRequest& request, lrv::host::HttpReply reply) {
      reply({200, {{"Content-Type", "text/plain"}}, std::to_string(request.body.size())});
    };
    return std::make_unique<lrv::host::LoopbackHttp>(0, 4096, std::move(routes));
  }();
  return *http;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(fd >= 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(server().port()));
  FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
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
  // A reset close leaves no TIME_WAIT behind, so a long run keeps its ports.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
