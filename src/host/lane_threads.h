#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lrv::host {

// Threads taking tasks in the order they were posted. With one thread each
// task ends before the next starts; with several, tasks overlap and end in
// any order. A pool that may grow starts a thread of its own for a task that
// finds every thread busy, until it has `max_threads`; then tasks wait.
class LaneThreads {
 public:
  // `name` names the threads (at most 15 characters show).
  LaneThreads(std::size_t threads, const std::string& name, std::size_t max_threads = 0);
  // Runs the tasks already posted, then ends the threads.
  ~LaneThreads();
  LaneThreads(const LaneThreads&) = delete;
  LaneThreads& operator=(const LaneThreads&) = delete;

  void post(std::function<void()> task);

  // The threads started so far.
  std::size_t thread_count();

 private:
  void start_thread();
  void loop();

  const std::string name_;
  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lrv::host
