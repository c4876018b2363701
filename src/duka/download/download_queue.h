#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"

namespace lrv {

// The status of a download job; its value is the status byte, its name is
// what the page sees. A job from `done` on is finished.
enum class JobState : std::uint8_t {
  pending = 0,
  running = 1,
  done = 2,
  error = 3,
  stopped = 4,
  cancelled = 5
};

const char* job_state_name(JobState state);

inline bool is_finished(JobState state) { return state >= JobState::done; }

// One queued download of feed history; kind "m1" means day M1 files, any
// other text hour tick files.
struct DukaJob {
  std::string symbol;
  std::string kind;
  std::string error;
  std::filesystem::path dest_dir;  // the cache folder the job writes into
  std::uint64_t id = 0;
  double point = 0;
  duka::TradingWeek week = duka::TradingWeek::market;  // when the instrument trades
  std::int64_t from_unix = 0;
  std::int64_t to_unix = 0;
  std::uint64_t total_hours = 0;
  std::uint64_t done_hours = 0;
  std::uint64_t failed_hours = 0;     // of done_hours, the slots that failed
  std::uint64_t cached_hours = 0;     // of done_hours, the slots whose cache file already held data
  std::uint64_t skipped_hours = 0;    // of done_hours, the slots whose cache file stood, with data or not
  std::vector<std::int64_t> doubted;  // the starts of the slots of its range that stand doubted, ascending
  std::chrono::steady_clock::time_point run_started{};  // when the scheduler took the job
  std::uint64_t ticks = 0;
  std::uint64_t bytes = 0;
  std::int64_t cur_unix = 0;
  JobState status = JobState::pending;
  // A pause the feed asked for, which holds every request of the job until then, and its status.
  std::chrono::steady_clock::time_point feed_pause_until{};
  long feed_pause_status = 0;
  // Once the feed has throttled the job (429 or 503), the status and the pace its requests keep.
  long paced_status = 0;
  std::chrono::milliseconds paced_spacing{0};
  // While a request is tried again after it found no connection, what the job waits for, until then.
  std::string connection_wait;
  std::chrono::steady_clock::time_point connection_wait_until{};
};

// The process-wide download queue. `jobs` is reached only under `lock`; the
// atomics are read and written without it (sequentially consistent).
struct DownloadQueue {
  std::mutex lock;
  std::vector<DukaJob> jobs;
  std::atomic<std::uint32_t> workers{0};
  std::atomic<std::uint64_t> next_id{0};
  std::atomic<bool> scheduler_running{false};
  std::atomic<bool> cancel_current{false};
  std::atomic<bool> cancel_all{false};
  // Counts "duka_cancel" and "duka_cancel_all": a first-quote probe stops when it changes.
  std::atomic<std::uint64_t> cancels{0};
};

// The one queue, created empty on first use by whichever thread comes first
// (without a lock) and kept for the life of the process.
DownloadQueue& download_queue();

}  // namespace lrv
