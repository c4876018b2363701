#include "host/serve/head_gate.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "host/serve/head_checks.h"

namespace lrv::host {

namespace {

constexpr std::string_view refusal =
    "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: "
    "11\r\n\r\nBad Request";
// Out of descriptors, the gate waits this long before it accepts again.
constexpr std::chrono::milliseconds out_of_files_pause{20};

// The socket of each connection holds a whole head while the gate reads it in place.
int listening_socket(int port, std::size_t most_head, int& bound) {
  if (port < 0 || port > 65535) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int room = static_cast<int>(2 * most_head);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    ::close(fd);
    return -1;
  }
  bound = ntohs(addr.sin_port);
  return fd;
}

// Wakes the socket only once it holds more than `peeked` bytes, so a head that
// comes slowly costs no pass until its next bytes; false when the kernel will not.
bool wake_beyond(int fd, std::size_t peeked) {
  int want = static_cast<int>(peeked + 1);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &want, sizeof want);
  int got = 0;
  socklen_t size = sizeof got;
  return ::getsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &got, &size) == 0 && got == want;
}

}  // namespace

HeadGate::HeadGate(int port, std::size_t most_head, unsigned most_held, unsigned reserve,
                   std::chrono::milliseconds allowed, const std::atomic<unsigned>& handed,
                   const std::atomic<unsigned>& trusted, TrustedHead trusted_head,
                   std::function<void(const GatedConnection&)> hand_over, CutHanded cut_handed)
    : most_head_(most_head),
      most_held_(most_held),
      reserve_(std::min(reserve, most_held)),
      allowed_(allowed),
      handed_(handed),
      trusted_(trusted),
      trusted_head_(std::move(trusted_head)),
      hand_over_(std::move(hand_over)),
      cut_handed_(std::move(cut_handed)) {
  listen_fd_ = listening_socket(port, most_head, port_);
  poll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event listen_event{EPOLLIN, {.fd = listen_fd_}};
  epoll_event wake_event{EPOLLIN, {.fd = wake_fd_}};
  if (listen_fd_ < 0 || poll_fd_ < 0 || wake_fd_ < 0 ||
      ::epoll_ctl(poll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event) != 0 ||
      ::epoll_ctl(poll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event) != 0) {
    for (int fd : {listen_fd_, poll_fd_, wake_fd_})
      if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  buffer_.resize(most_head_);
  thread_ = std::thread([this] { run(); });
}

HeadGate::~HeadGate() {
  const std::uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) ::shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  for (const auto& [fd, waiting] : waiting_) ::close(fd);
  for (int fd : {listen_fd_, poll_fd_, wake_fd_}) ::close(fd);
}

void HeadGate::run() {
  epoll_event events[64];
  for (;;) {
    int wait_ms = -1;
    if (!deadlines_.empty()) {
      const auto left = deadlines_.front().second + allowed_ - std::chrono::steady_clock::now();
      wait_ms = std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    const int n = ::epoll_wait(poll_fd_, events, 64, wait_ms);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_fd_) return;
      if (fd == listen_fd_)
        accept_one();
      else
        read_head(fd, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
    }
    close_expired();
  }
}

void HeadGate::accept_one() {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  const int fd =
      ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      std::this_thread::sleep_for(out_of_files_pause);
    return;
  }
  // A head that came with the connection is read at once: a trusted one takes room in the reserve.
  const ssize_t n = ::recv(fd, buffer_.data(), buffer_.size(), MSG_PEEK | MSG_DONTWAIT);
  const std::string_view sent(buffer_.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  const PeekedHead head = peek_head(sent);
  const bool trusted =
      head.verdict == PeekedHead::Verdict::whole && trusted_head_(sent.substr(head.skipped, head.size));
  // The server's thread moves the counts on meanwhile; a trusted count ahead of its handed one is read as
  // equal.
  const unsigned handed = handed_;
  const unsigned untrusted = handed - std::min(trusted_.load(), handed);
  const bool room = waiting_.size() + handed < most_held_ &&
                    (trusted || waiting_.size() + untrusted < most_held_ - reserve_);
  // A trusted head is turned away only when trusted connections hold every place: where no other
  // can be cut, the places are held by connections cut before, which are closing.
  const bool admitted = room || make_room() || (trusted && trusted_.load() < most_held_);
  epoll_event event{EPOLLIN | EPOLLRDHUP, {.fd = fd}};
  if (!admitted || (!trusted && ::epoll_ctl(poll_fd_, EPOLL_CTL_ADD, fd, &event) != 0)) {
    ::close(fd);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  waiting_[fd] = Waiting{peer, now};
  deadlines_.emplace_back(fd, now);
  if (trusted) read_head(fd, false);
}

HeadGate::Read HeadGate::read_head(int fd, bool ended) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return Read::dropped;
  const ssize_t n = ::recv(fd, buffer_.data(), buffer_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !ended) return Read::waits;
  const std::size_t peeked = n > 0 ? static_cast<std::size_t>(n) : 0;
  const PeekedHead head = peek_head(std::string_view(buffer_.data(), peeked));
  if (head.verdict == PeekedHead::Verdict::holds_nul) {
    // What the peer sent is dropped, so the close sends the answer on rather than a reset.
    ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT) > 0) {
    }
    drop(fd);
    return Read::dropped;
  }
  const bool too_large = peeked == buffer_.size();
  if (head.verdict == PeekedHead::Verdict::incomplete && !too_large) {
    if (!ended && peeked > 0 && wake_beyond(fd, peeked)) return Read::waits;
    drop(fd);
    return Read::dropped;
  }
  const bool whole = head.verdict == PeekedHead::Verdict::whole;
  const bool trusted =
      whole && trusted_head_(std::string_view(buffer_.data(), peeked).substr(head.skipped, head.size));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
  ::epoll_ctl(poll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  GatedConnection gated{fd, it->second.peer, it->second.accepted, whole ? head.size : peeked - head.skipped,
                        trusted};
  waiting_.erase(it);
  hand_over_(gated);
  return Read::handed;
}

void HeadGate::close_expired() {
  const auto now = std::chrono::steady_clock::now();
  while (!deadlines_.empty() && deadlines_.front().second + allowed_ <= now) {
    const auto [fd, accepted] = deadlines_.front();
    deadlines_.pop_front();
    auto it = waiting_.find(fd);
    if (it != waiting_.end() && it->second.accepted == accepted) drop(fd);
  }
}

// Deadlines stand in accept order, so the first one still waiting has waited longest; a connection
// handed over before it was accepted earlier still. One whose head has come meanwhile, which the
// gate has not yet come to read, goes on instead: a trusted call is never taken for an unknown one.
bool HeadGate::make_room() {
  while (!deadlines_.empty()) {
    const auto [fd, accepted] = deadlines_.front();
    auto it = waiting_.find(fd);
    if (it == waiting_.end() || it->second.accepted != accepted || read_head(fd, false) != Read::waits) {
      deadlines_.pop_front();
      continue;
    }
    if (cut_handed_(accepted)) return true;
    deadlines_.pop_front();
    drop(fd);
    return true;
  }
  return cut_handed_(std::chrono::steady_clock::time_point::max());
}

void HeadGate::drop(int fd) {
  waiting_.erase(fd);
  ::close(fd);
}

}  // namespace lrv::host
