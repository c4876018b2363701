// Serve mode's own checks of a head, on the real server: any bytes on a connection get an HTTP answer
// or none, and a first head that holds a NUL byte is never answered 200.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "host/serve/loopback_http.h"
#include "oracles/serve_head_oracle.h"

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

// Whether `reply` holds a whole first answer: its head, and as much body as its Content-Length says.
bool whole_answer(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = reply.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return false;
  const std::size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
  return reply.size() - end - 4 >= length;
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
  // What comes until a whole answer has come or the server closes (it closes a connection whose
  // client has stopped sending once it has answered), however loaded the machine: a slow answer is
  // still read. The bound only keeps a server that neither answers nor closes from hanging the run.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool closed = false; !closed && !whole_answer(reply) && std::chrono::steady_clock::now() < give_up;) {
    if (::poll(&ready, 1, 100) != 1) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) reply.append(buf, static_cast<std::size_t>(n));
    closed = n <= 0;
  }
  FUZZ_HOLDS(
      lrv::fuzzing::serve_head_breach(std::string_view(reinterpret_cast<const char*>(data), size), reply));
  // A reset close leaves no TIME_WAIT behind, so a long run keeps its ports.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
