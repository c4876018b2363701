#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lrv::host {

// The serve mode's connection threads: a connection holds its thread while its
// call waits on a lane, so a new connection that finds no idle thread gets a
// new one. The server never runs out of threads, and a flag call that answers
// at once ("cancel_recon", "duka_cancel") gets through however many calls wait.
// Threads stay until shutdown, so their number is the most connections open at once.
class ServeThreads {
 public:
  ServeThreads() = default;
  // Runs the tasks already queued, then ends every thread.
  ~ServeThreads();
  ServeThreads(const ServeThreads&) = delete;
  ServeThreads& operator=(const ServeThreads&) = delete;

  void enqueue(std::function<void()> task);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lrv::host
