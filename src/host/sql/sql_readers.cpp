#include "host/sql/sql_readers.h"

#include <utility>

namespace lrv::host {

SqlReaders::Lease::Lease(SqlReaders* readers, Connection connection, std::uint64_t generation)
    : readers_(readers), connection_(std::move(connection)), generation_(generation) {}

SqlReaders::Lease::~Lease() {
  if (connection_) readers_->give_back(std::move(connection_), generation_);
}

void SqlReaders::open(std::vector<Connection> connections) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    free_ = std::move(connections);
  }
  freed_.notify_all();
}

void SqlReaders::close() {
  std::vector<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    closing.swap(free_);
  }
  freed_.notify_all();
}

SqlReaders::Lease SqlReaders::lend() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return !free_.empty() || lent_ == 0; });
  if (free_.empty()) return {this, nullptr, generation_};
  Connection connection = std::move(free_.back());
  free_.pop_back();
  ++lent_;
  return {this, std::move(connection), generation_};
}

// A connection of a closed or replaced set is closed here, outside the lock.
void SqlReaders::give_back(Connection connection, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    --lent_;
    if (generation == generation_) free_.push_back(std::move(connection));
  }
  freed_.notify_all();
}

}  // namespace lrv::host
