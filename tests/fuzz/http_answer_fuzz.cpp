// The HTTP client's reading of an answer, from a loopback server that sends the input as its
// answer: a status with lowercase header names and a body that, unpacked when it is encoded, stays
// within the cap, or the failure's text ("answer too large" past the cap).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_check.h"
#include "host/net/http_transfer.h"
#include "oracles/http_answer_oracle.h"

namespace {

int listening() {
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(s, 4) == 0);
    return s;
  }();
  return fd;
}

int port_of(int fd) {
  sockaddr_in addr{};
  socklen_t size = sizeof addr;
  FUZZ_CHECK(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0);
  return ntohs(addr.sin_port);
}

// Takes one request, sends the answer and closes.
void answer_once(int listen_fd, std::string_view answer) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::close(fd);
}

constexpr std::size_t body_cap = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int listen_fd = listening();
  std::string_view answer(reinterpret_cast<const char*>(data), size);
  std::thread server(answer_once, listen_fd, answer);
  lrv::host::HttpExchange exchange{
      "GET", "http://127.0.0.1:" + std::to_string(port_of(listen_fd)) + "/x", {}, {}};
  lrv::host::TransferLimits limits;
  limits.total = std::chrono::milliseconds(5000);
  limits.max_body = body_cap;
  const lrv::host::HttpReply reply = lrv::host::perform_exchange(exchange, limits);
  server.join();
  FUZZ_HOLDS(lrv::fuzzing::http_answer_breach(answer, reply, body_cap));
  return 0;
}
