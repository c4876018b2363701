/*
 * Serves HTTP on the loopback address, with one task for each connection. run() accepts a socket,
 * records it in open_ and hands it to serve_connection, which finds the end of a head in its
 * buffer, parses it, asks the screen route, reads the body and sends what the answer route
 * returns. stop() only raises a flag and shuts the listener down; run() then wakes the open
 * connections. The set of open sockets is shared between these threads and guarded by open_mutex_.
 */
#include "host/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "host/text_case.h"

namespace lrv::host {

namespace {

// Compared with the whole buffer as long as the end of the head has not been found.
constexpr std::size_t max_head_size = 64 * 1024;
// A connection that sends or takes nothing for this long is closed.
constexpr int socket_timeout_s = 60;

bool token_char(char c) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  // The cast matters: isalnum is undefined for a negative char.
  return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
}

bool token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), token_char); }

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool visible(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

// The request line and header lines of a head (without its final blank line);
// false when it is not a well-formed HTTP/1.x head.
bool parse_head(std::string_view head, HttpRequest& req, bool& http11) {
  std::size_t end = head.find("\r\n");
  std::string_view line = head.substr(0, end);
  std::size_t first = line.find(' ');
  // A missing first space carries npos over, so one test below covers both. "GET /a HTTP/1.1" has
  // its spaces at 3 and 6; a third space is refused.
  std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
  req.method = std::string(line.substr(0, first));
  req.target = std::string(line.substr(first + 1, second - first - 1));
  std::string_view version = line.substr(second + 1);
  if (!token(req.method) || !req.target.starts_with('/') || !visible(req.target)) return false;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  http11 = version == "HTTP/1.1";
  // `end` is the line break before the next header line. The last line has none after it, so it
  // sets npos and ends the loop.
  while (end != std::string_view::npos) {
    std::size_t start = end + 2;
    end = head.find("\r\n", start);
    line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t colon = line.find(':');
    // A folded line (starting with a blank) is refused, as is a blank before the colon.
    if (colon == std::string_view::npos || !token(line.substr(0, colon))) return false;
    std::string_view value = trimmed(line.substr(colon + 1));
    // Lines are split at CR LF pairs only, so a lone CR or LF can still sit inside a value.
    if (std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }))
      return false;
    // Stored in lower case because count() and value() compare names exactly.
    req.headers.emplace_back(lower_case(line.substr(0, colon)), std::string(value));
  }
  return true;
}

const char* reason(int status) {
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
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
  }
  return "Status";
}

HttpResponse plain(int status) { return {status, {{"Content-Type", "text/plain"}}, reason(status)}; }

// Sends the head and the body with one system call where the socket takes
// them whole: the page's next call never waits for a second packet.
bool send_response(int fd, const HttpResponse& r, bool head_only, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
  // Counts the whole body even when head_only holds it back, as HTTP permits for HEAD.
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  iovec parts[2] = {{head.data(), head.size()},
                    {const_cast<char*>(r.body.data()), head_only ? 0 : r.body.size()}};
  int first = 0;
  while (first < 2) {
    msghdr msg{};
    msg.msg_iov = parts + first;
    msg.msg_iovlen = static_cast<std::size_t>(2 - first);
    // Without MSG_NOSIGNAL, a client that has gone would raise SIGPIPE, which by default ends the
    // process.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // With a head of 100 bytes, a body of 50 and 120 sent, the head is done and the body goes on
    // from byte 20 with 30 left. An empty part has length 0 and is passed over.
    auto sent = static_cast<std::size_t>(n);
    while (first < 2 && sent >= parts[first].iov_len) sent -= parts[first++].iov_len;
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
      parts[first].iov_len -= sent;
    }
  }
  return true;
}

// Appends what the socket has; false at its end, an error or the timeout.
bool read_more(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Sends a refusal and closes the sending side, then reads what the client still
// sends (a body the server did not want) until it closes, a little while at most:
// closing with unread bytes would reset the connection and lose the refusal.
void refuse(int fd, const HttpResponse& r, bool head_only) {
  if (!send_response(fd, r, head_only, false)) return;
  ::shutdown(fd, SHUT_WR);
  // Replaces the longer receive timeout with one second for each recv below.
  timeval linger{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
  char chunk[65536];
  for (std::size_t drained = 0; drained < (std::size_t{1} << 20);) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

// The Content-Length of the head: 0 when absent, none when it is not one plain number.
std::optional<std::size_t> content_length(const HttpRequest& req) {
  if (req.count("content-length") == 0) return 0;
  std::string text = req.value("content-length");
  // Eighteen digits always fit in 64 bits, so stoull cannot overflow. The digit test also keeps
  // out signs and blanks, which stoull would accept. A repeated header is refused even when both
  // values agree.
  if (req.count("content-length") > 1 || text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return static_cast<std::size_t>(std::stoull(text));
}

}  // namespace

std::size_t HttpRequest::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }));
}

// An empty header and a missing one look the same here; count() tells them apart.
std::string HttpRequest::value(std::string_view name) const {
  auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
  return it == headers.end() ? std::string() : it->second;
}

LoopbackHttp::LoopbackHttp(int port, std::size_t max_body, HttpRoutes routes)
    : max_body_(max_body), routes_(std::move(routes)) {
  // Close-on-exec keeps the listener out of programs that this process starts.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  // The range test has to come before bind: the cast above has already cut the number to 16 bits,
  // so 65536 would turn into 0 and bind any free port.
  if (listener_ < 0 || port < 0 || port > 65535 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 128) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // getsockname has written the bound address back, so a request for port 0 ends with the real
  // port here.
  port_ = ntohs(addr.sin_port);
}

LoopbackHttp::~LoopbackHttp() { ::close(listener_); }

void LoopbackHttp::run() {
  {
    // Declared before the lock that closes this block, so the lock is released first. A connection
    // needs that mutex to finish, and waiting for its thread with the mutex held would never end.
    ServeThreads threads;
    while (!stopping_.load()) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // The client left before it was accepted, or a signal came in; the listener itself still
        // works.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // The shutdown in stop() makes accept fail and leads here.
        break;
      }
      // Small answers go out at once instead of waiting for the client to acknowledge earlier
      // data.
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      timeval timeout{socket_timeout_s, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      {
        // Recorded before the task is queued, so the erase at the end of serve_connection cannot
        // come first.
        std::lock_guard lock(open_mutex_);
        open_.insert(fd);
      }
      threads.enqueue([this, fd] { serve_connection(fd); });
    }
    // Wakes the connections that wait for their next request; the threads end as they return.
    std::lock_guard lock(open_mutex_);
    // Shut down but not closed: the serving thread still uses the descriptor and closes it itself.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
}

void LoopbackHttp::stop() {
  stopping_.store(true);
  ::shutdown(listener_, SHUT_RDWR);
}

// Refusals and failed reads leave the loop by break, not return, so that the end of the method can
// remove and close fd.
void LoopbackHttp::serve_connection(int fd) {
  std::string buffer;
  for (bool keep_alive = true; keep_alive && !stopping_.load();) {
    std::size_t head_end;
    bool complete = true;
    // Searches before it reads, since the buffer may already hold the next request, sent along
    // with the last one.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos && complete) {
      if (buffer.size() > max_head_size) {
        refuse(fd, plain(431), false);
        complete = false;
      } else {
        complete = read_more(fd, buffer);
      }
    }
    if (!complete) break;
    HttpRequest req;
    bool http11 = false;
    if (!parse_head(std::string_view(buffer).substr(0, head_end), req, http11)) {
      refuse(fd, plain(400), false);
      break;
    }
    bool head_only = req.method == "HEAD";
    if (std::optional<HttpResponse> refused = routes_.screen(req)) {
      refuse(fd, *refused, head_only);
      break;
    }
    std::optional<std::size_t> length = content_length(req);
    // Only a plain Content-Length tells where a body ends. Without it, body bytes would be read as
    // the next head, so the connection is given up.
    if (req.count("transfer-encoding") > 0 || !length) {
      refuse(fd, plain(req.count("transfer-encoding") > 0 ? 501 : 400), false);
      break;
    }
    if (*length > max_body_) {
      refuse(fd, plain(413), false);
      break;
    }
    // Such a client holds its body back until told to go on. Asking only after the checks above
    // means that a refused body is not called for.
    if (lower_case(req.value("expect")) == "100-continue") {
      static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
      ::send(fd, go_on.data(), go_on.size(), MSG_NOSIGNAL);
    }
    std::size_t body_start = head_end + 4;
    while (buffer.size() - body_start < *length && complete) complete = read_more(fd, buffer);
    if (!complete) break;
    buffer.erase(0, body_start);
    // With a length of 10 and 30 bytes left, the first 10 are the body and 20 stay for the next
    // request. An exact fit is moved instead of copied.
    if (buffer.size() == *length) {
      req.body = std::move(buffer);
      buffer.clear();
    } else {
      req.body = buffer.substr(0, *length);
      buffer.erase(0, *length);
    }
    // An HTTP/1.0 connection ends after one answer, whatever its headers say.
    keep_alive = http11 && lower_case(req.value("connection")).find("close") == std::string::npos;
    HttpResponse response = routes_.answer(req);
    // The send stands first in the condition so that it runs even when the connection is about to
    // close.
    keep_alive = send_response(fd, response, head_only, keep_alive) && keep_alive;
  }
  // Erase and close share one lock: once closed, the number may be given to a new connection,
  // whose entry must not be the one erased.
  std::lock_guard lock(open_mutex_);
  open_.erase(fd);
  ::close(fd);
}

}  // namespace lrv::host
