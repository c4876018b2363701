#include "host/serve/head_deadlines.h"

#include <sys/socket.h>

namespace lrv::host {

namespace {

// Deadlines are kept to this grain, so that a crowd of connections costs a
// pass over them a few times a second at most.
constexpr std::chrono::milliseconds grain{100};

}  // namespace

HeadDeadlines::HeadDeadlines(std::chrono::milliseconds allowed)
    : allowed_(allowed), thread_([this] { sweep(); }) {}

HeadDeadlines::~HeadDeadlines() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HeadDeadlines::arm(const void* connection, int fd, std::chrono::steady_clock::time_point since) {
  std::lock_guard lock(mutex_);
  bool was_empty = waiting_.empty();
  waiting_.insert_or_assign(connection, Waiting{fd, since + allowed_});
  if (was_empty) changed_.notify_all();
}

void HeadDeadlines::disarm(const void* connection) {
  std::lock_guard lock(mutex_);
  waiting_.erase(connection);
}

void HeadDeadlines::sweep() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    auto next = now + allowed_;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.deadline <= now) {
        ::shutdown(it->second.fd, SHUT_RDWR);
        it = waiting_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    changed_.wait_until(lock, std::max(next, now + grain), [this] { return stopping_; });
  }
}

}  // namespace lrv::host
