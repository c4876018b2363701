#include "host/lane_threads.h"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace lrv::host {

LaneThreads::LaneThreads(std::size_t threads, const std::string& name, std::size_t max_threads)
    : name_(name.substr(0, 15)), max_threads_(std::max(threads, max_threads)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < threads; ++i) start_thread();
}

LaneThreads::~LaneThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Called with the mutex held, so the thread takes no task before it counts as
// idle; it does from its start, so that tasks posted before it runs start no more.
void LaneThreads::start_thread() {
  threads_.emplace_back([this] { loop(); });
  ++idle_;
  pthread_setname_np(threads_.back().native_handle(), name_.c_str());
}

void LaneThreads::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (tasks_.size() > idle_ && threads_.size() < max_threads_) {
      // A thread the system will not give leaves the task to the threads there are.
      try {
        start_thread();
      } catch (const std::system_error&) {
      }
    }
  }
  wake_.notify_one();
}

std::size_t LaneThreads::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void LaneThreads::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    ++idle_;
  }
}

}  // namespace lrv::host
