#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "duka/download/download_scheduler.h"
#include "duka/download/queue_ops.h"
#include "utc_time.h"

namespace lrv::duka::testing {

// A queue of its own with a scheduler whose threads the test joins, no retry
// pauses (they only move the throttle's clock) and a fixed clock (1 June 2024).
class SchedulerHarness {
 public:
  explicit SchedulerHarness(const std::string& base_url);
  ~SchedulerHarness();

  // Real sleeps on the steady clock, for a test against a feed that keeps time.
  void use_real_time();
  // Pauses still take no time, but the throttle's clock also runs with real time, `factor` times as
  // fast: with a stall limit of a second and a factor of 60, a held answer spans a minute on it, as
  // with the real limit.
  void stretch_real_time(int factor);

  // While held, a started scheduler waits until release() runs it.
  void hold();
  void release();

  EnqueueRequest request(const std::string& symbol, int64_t from, int64_t to, const std::string& dest,
                         const std::string& kind = "ticks", uint32_t threads = 1) const;
  uint64_t enqueue(const EnqueueRequest& r);
  bool resume(uint64_t id, const std::string& dest);

  JobStatus status(uint64_t id);
  // Waits until the job is finished (or 20 s pass) and answers it.
  JobStatus wait_finished(uint64_t id);
  // Waits until `until` holds for the job.
  JobStatus wait_for(uint64_t id, const std::function<bool(const JobStatus&)>& until);
  // Waits until no scheduler runs and its threads have ended.
  void wait_idle();

  DownloadQueue queue;
  SchedulerSetup setup;
  int scheduler_starts = 0;
  std::atomic<int64_t> paused_ms{0};

 private:
  std::mutex lock_;
  std::vector<std::thread> threads_;
  bool held_ = false;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace lrv::duka::testing
