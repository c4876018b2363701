#include "host/serve_threads.h"

#include <pthread.h>

namespace lrv::host {

void ServeThreads::enqueue(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // Each idle thread takes one task; tasks beyond them get threads of their own.
  if (tasks_.size() > idle_) {
    threads_.emplace_back([this] { loop(); });
    pthread_setname_np(threads_.back().native_handle(), "lrv-serve");
  } else {
    wake_.notify_one();
  }
}

ServeThreads::~ServeThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No thread starts once stopping is set, so the list no longer changes.
  for (std::thread& t : threads_) t.join();
}

void ServeThreads::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace lrv::host
