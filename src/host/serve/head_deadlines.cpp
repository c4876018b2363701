/*
 * Shuts down sockets whose deadline has passed, from a thread of its own. One map orders the
 * deadlines and the other finds a connection's place among them; both change together under the
 * mutex. Shutdowns happen under that mutex too, so disarm returns only once none is under way.
 */
#include "host/serve/head_deadlines.h"

#include <sys/socket.h>

namespace lrv::host {

namespace {

// Deadlines are kept to this grain, so that a crowd of connections wakes the
// sweep a few times a second at most.
constexpr std::chrono::milliseconds grain{100};

}  // namespace

HeadDeadlines::HeadDeadlines(std::chrono::milliseconds allowed)
    : allowed_(allowed), thread_([this] { sweep(); }) {}

HeadDeadlines::~HeadDeadlines() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot miss it between testing the flag and going to
    // sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HeadDeadlines::arm(const void* connection, int fd, std::chrono::steady_clock::time_point since) {
  std::lock_guard lock(mutex_);
  const bool was_empty = waiting_.empty();
  // Arming again replaces the earlier deadline, which would otherwise still fire.
  if (auto it = waiting_.find(connection); it != waiting_.end()) deadlines_.erase(it->second);
  waiting_[connection] = deadlines_.emplace(since + allowed_, std::pair{connection, fd});
  // With nothing armed the thread sleeps without a time limit and must be woken.
  if (was_empty) changed_.notify_all();
}

void HeadDeadlines::disarm(const void* connection) {
  std::lock_guard lock(mutex_);
  auto it = waiting_.find(connection);
  if (it == waiting_.end()) return;
  deadlines_.erase(it->second);
  waiting_.erase(it);
}

bool HeadDeadlines::cut_first(std::chrono::steady_clock::time_point since) {
  std::lock_guard lock(mutex_);
  if (deadlines_.empty() || deadlines_.begin()->first - allowed_ >= since) return false;
  const auto [connection, fd] = deadlines_.begin()->second;
  ::shutdown(fd, SHUT_RDWR);
  deadlines_.erase(deadlines_.begin());
  waiting_.erase(connection);
  return true;
}

void HeadDeadlines::sweep() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
      const auto [connection, fd] = deadlines_.begin()->second;
      ::shutdown(fd, SHUT_RDWR);
      deadlines_.erase(deadlines_.begin());
      waiting_.erase(connection);
    }
    const auto next = deadlines_.empty() ? now + allowed_ : deadlines_.begin()->first;
    // Sleeps at least 100 ms: a deadline 30 ms away is handled about 70 ms late, together with
    // others due by then.
    changed_.wait_until(lock, std::max(next, now + grain), [this] { return stopping_; });
  }
}

}  // namespace lrv::host
