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

// A fixed number of threads taking tasks in the order they were posted. With
// one thread each task ends before the next starts; with several, tasks
// overlap and end in any order.
class LaneThreads {
 public:
  // `name` names the threads (at most 15 characters show).
  LaneThreads(std::size_t threads, const std::string& name);
  // Runs the tasks already posted, then ends the threads.
  ~LaneThreads();
  LaneThreads(const LaneThreads&) = delete;
  LaneThreads& operator=(const LaneThreads&) = delete;

  void post(std::function<void()> task);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lrv::host
