#include "scheduler_harness.h"

#include <gtest/gtest.h>

namespace lrv::duka::testing {

SchedulerHarness::SchedulerHarness(const std::string& base_url) {
  setup.feed.base_url = base_url;
  setup.feed.timeout = std::chrono::milliseconds(2000);
  // Pauses take no time: each moves the throttle's clock on by its length instead.
  setup.feed.pause = [this](std::chrono::milliseconds d) { paused_ms += d.count(); };
  setup.feed.steady_now = [this] {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(paused_ms.load());
  };
  setup.feed.now_unix = [] { return utc(2024, 6, 1); };
  setup.start_thread = [this](std::function<void()> body) {
    std::lock_guard hold(lock_);
    ++scheduler_starts;
    if (held_) {
      waiting_.push_back(std::move(body));
    } else {
      threads_.emplace_back(std::move(body));
    }
    return true;
  };
}

void SchedulerHarness::use_real_time() {
  setup.feed.pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  setup.feed.steady_now = std::chrono::steady_clock::now;
}

void SchedulerHarness::stretch_real_time(int factor) {
  const auto start = std::chrono::steady_clock::now();
  setup.feed.steady_now = [this, start, factor] {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(paused_ms.load()) +
           (std::chrono::steady_clock::now() - start) * factor;
  };
}

SchedulerHarness::~SchedulerHarness() {
  queue.cancel_all.store(true);
  queue.cancel_current.store(true);
  release();
  wait_idle();
}

void SchedulerHarness::hold() {
  std::lock_guard hold(lock_);
  held_ = true;
}

void SchedulerHarness::release() {
  std::lock_guard hold(lock_);
  held_ = false;
  for (auto& body : waiting_) threads_.emplace_back(std::move(body));
  waiting_.clear();
}

EnqueueRequest SchedulerHarness::request(const std::string& symbol, int64_t from, int64_t to,
                                         const std::string& dest, const std::string& kind,
                                         uint32_t threads) const {
  return EnqueueRequest{symbol, 1e5, from, to, dest, threads, kind};
}

uint64_t SchedulerHarness::enqueue(const EnqueueRequest& r) {
  auto id = enqueue_download(queue, r, setup);
  EXPECT_TRUE(id) << id.error;
  return id ? *id.value : 0;
}

bool SchedulerHarness::resume(uint64_t id, const std::string& dest) {
  return resume_download(queue, id, dest, setup);
}

JobStatus SchedulerHarness::status(uint64_t id) {
  for (auto& s : job_statuses(queue))
    if (s.id == id) return s;
  ADD_FAILURE() << "no job " << id;
  return JobStatus{};
}

JobStatus SchedulerHarness::wait_for(uint64_t id, const std::function<bool(const JobStatus&)>& until) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    JobStatus s = status(id);
    if (until(s)) return s;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "job " << id << " stuck at " << s.status << " " << s.done_hours << "/"
                    << s.total_hours;
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

JobStatus SchedulerHarness::wait_finished(uint64_t id) {
  return wait_for(id, [](const JobStatus& s) { return s.status != "pending" && s.status != "running"; });
}

void SchedulerHarness::wait_idle() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (queue.scheduler_running.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(queue.scheduler_running.load());
  std::vector<std::thread> threads;
  {
    std::lock_guard hold(lock_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

}  // namespace lrv::duka::testing
