#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace lrv::host {

// Connections that must send a head by a deadline: a thread of its own shuts
// down the socket of each that has not by then, which the server sees as the
// peer gone and closes. The deadline counts from `arm`, however slowly bytes
// trickle in meanwhile (or from `since`, when the connection was
// accepted before). `disarm` must come before the server closes the
// socket: it waits for a shutdown under way, so no descriptor is touched once
// it may name another file.
class HeadDeadlines {
 public:
  explicit HeadDeadlines(std::chrono::milliseconds allowed);
  ~HeadDeadlines();
  HeadDeadlines(const HeadDeadlines&) = delete;
  HeadDeadlines& operator=(const HeadDeadlines&) = delete;

  void arm(const void* connection, int fd,
           std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());
  void disarm(const void* connection);
  // Shuts down, as its deadline would, the socket of the connection whose deadline comes first,
  // when it counts from before `since`; answers whether there was one.
  bool cut_first(std::chrono::steady_clock::time_point since);

 private:
  using Deadlines = std::multimap<std::chrono::steady_clock::time_point, std::pair<const void*, int>>;
  void sweep();

  const std::chrono::milliseconds allowed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Each armed connection's place among the deadlines, which stand in their order.
  std::unordered_map<const void*, Deadlines::iterator> waiting_;
  Deadlines deadlines_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lrv::host
