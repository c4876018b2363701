#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "duka/calendar/slots.h"
#include "duka/download/queue_ops.h"
#include "duka/feed/feed_client.h"
#include "duka/feed/fetch.h"
#include "duka/file_io.h"

namespace lrv::duka {

// Stores a slot's file image at its path (replace_file_reporting; tests put failures in its place).
using CacheWriter = std::function<std::optional<WriteFailure>(const std::filesystem::path&,
                                                              const std::vector<unsigned char>&)>;

// A slot the job doubted (the feed answered it empty inside the week through every retry, or
// empty while its cache file holds data), and when the answers that raised the doubt came.
struct DoubtedAsk {
  HourSlot slot;
  std::chrono::steady_clock::time_point at;
  bool holds_data = false;
};

// What the scheduler hands to the workers of one job.
struct DownloadRun {
  std::filesystem::path dest_dir;
  std::string symbol;
  std::string base_url;
  uint64_t job_id = 0;
  double point = 0;
  bool candle_mode = false;
  TradingWeek week = TradingWeek::market;  // when the instrument trades
  std::vector<HourSlot> slots;             // one per day, hour 0, in candle mode
  std::atomic<std::size_t> next_slot{0};
  FeedClientHandle client;
  uint32_t workers = 1;  // the sessions sharing the client's connections
  Pause pause;
  std::chrono::milliseconds empty_retry_delay{0};
  int empty_retries = 0;
  // A doubted slot is asked once more after the rest of the job, no sooner than this after it was
  // doubted.
  std::chrono::milliseconds recheck_delay{0};
  Throttle* throttle = nullptr;  // the scheduler run's, shared by every worker
  SteadyNow steady_now = std::chrono::steady_clock::now;
  std::chrono::milliseconds connect_timeout{0};
  // A slot that ends after this (Unix seconds; a day before the job started) may still be
  // published: when the feed has nothing for it, its empty file is stored doubted, so that it reads
  // unconfirmed and a later run asks again.
  int64_t fresh_after = 0;
  int64_t now_unix = 0;  // when the job started: a slot ending later has not closed
  std::chrono::steady_clock::time_point started{};  // the same moment on the steady clock
  // The feed refused, or the cache takes no more files: every worker ends at once.
  std::atomic<bool> refused{false};
  CacheWriter write_file = replace_file_reporting;
  // While true, the slots are the job's doubted ones, each asked once more.
  bool rechecking = false;
  std::mutex doubts_lock;
  std::vector<DoubtedAsk> doubts;  // guarded by doubts_lock
};

// One worker thread: takes slots by one atomic increment until they run out, a cancel flag is set
// or the feed refuses, and turns each into a cache file.
void download_worker(DownloadQueue& queue, DownloadRun& run);

// After the job's slots, unless it was stopped or refused: makes the slots it doubted the run's
// slots, in the order they were doubted, to be asked once more by the workers; false when there are
// none to ask.
bool begin_recheck(const DownloadQueue& queue, DownloadRun& run);

// After the job's slots were cut short (stopped, cancelled or refused): names on the job the slots
// no worker took whose cache files stand doubted.
void name_unasked_doubts(DownloadQueue& queue, const DownloadRun& run);

// "2024-03-5 13h: " and "2024-03-5: ": the month counted from 1.
std::string hour_prefix(const HourSlot& slot);
std::string day_prefix(const HourSlot& slot);

}  // namespace lrv::duka
