#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace lrv::host {

// A connection whose first head has come in whole and holds no NUL: `head_size`
// bytes from its request line on were read as sent; `trusted` when that head proved who sends it.
struct GatedConnection {
  int fd = -1;
  sockaddr_in peer{};
  std::chrono::steady_clock::time_point accepted;
  std::size_t head_size = 0;
  bool trusted = false;
};

// Accepts connections on 127.0.0.1:port (0: any free port) on a thread of its
// own and reads each one's first head as sent, without taking it off the
// socket, before the server library sees a byte: a head holding a NUL is
// answered 400 and closed here; a whole clean head, or one too large for
// `most_head` bytes, goes on to `hand_over`, which owns the socket from then.
// A connection that sends no whole head by `allowed` after its accept, or ends
// before, is closed. At most `most_held` connections are held at once, those
// handed over counted in `handed` by the caller, and those of them that proved
// who sends them in `trusted` (those handed over with a head that `trusted_head`
// vouches for count there from their hand-over); the others, with those still
// waiting here, hold at most `most_held - reserve`, so the reserve is kept for
// trusted ones. A head already in at the accept is read then. A new connection,
// unknown until its head comes, that finds no room takes the place of the oldest
// untrusted one: the connection that has waited longest for its head here, or
// one handed over without a trusted head that was accepted before it, whose
// answer waits (`cut_handed` with that accept time ends the oldest such one
// accepted before it, and answers whether there was one); when there is none,
// it is closed at its accept, unless its head is in and trusted and trusted ones
// do not hold every place (the places are then held by cut ones still closing).
// A connection waiting here whose trusted head has come is handed over, never
// cut, also when the gate has not yet come to read it.
class HeadGate {
 public:
  using CutHanded = std::function<bool(std::chrono::steady_clock::time_point accepted_before)>;
  using TrustedHead = std::function<bool(std::string_view head)>;
  HeadGate(int port, std::size_t most_head, unsigned most_held, unsigned reserve,
           std::chrono::milliseconds allowed, const std::atomic<unsigned>& handed,
           const std::atomic<unsigned>& trusted, TrustedHead trusted_head,
           std::function<void(const GatedConnection&)> hand_over, CutHanded cut_handed);
  // Stops accepting and closes the connections still held here.
  ~HeadGate();
  HeadGate(const HeadGate&) = delete;
  HeadGate& operator=(const HeadGate&) = delete;

  int port() const { return port_; }

 private:
  struct Waiting {
    sockaddr_in peer;
    std::chrono::steady_clock::time_point accepted;
  };
  // What reading a waiting connection's head came to.
  enum class Read { waits, handed, dropped };
  void run();
  void accept_one();
  Read read_head(int fd, bool ended);
  void close_expired();
  bool make_room();
  void drop(int fd);

  const std::size_t most_head_;
  const unsigned most_held_;
  const unsigned reserve_;
  const std::chrono::milliseconds allowed_;
  const std::atomic<unsigned>& handed_;
  const std::atomic<unsigned>& trusted_;
  TrustedHead trusted_head_;
  std::function<void(const GatedConnection&)> hand_over_;
  CutHanded cut_handed_;
  int listen_fd_ = -1;
  int poll_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::unordered_map<int, Waiting> waiting_;
  // Deadlines in accept order, which is their order; a closed one is skipped.
  std::deque<std::pair<int, std::chrono::steady_clock::time_point>> deadlines_;
  std::string buffer_;
  std::thread thread_;
};

}  // namespace lrv::host
