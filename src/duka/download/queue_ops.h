#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duka/calendar/market_week.h"
#include "duka/download/download_queue.h"
#include "duka/outcome.h"

namespace lrv::duka {

// Operations on the process-wide job list (duka/download/download_queue.h); every one
// takes the queue lock for list work only.

// A job as the page sees it.
struct JobStatus {
  uint64_t id;
  std::string symbol;
  std::string kind;
  std::string status;
  uint64_t total_hours;
  uint64_t done_hours;
  uint64_t ticks;
  uint64_t bytes;
  int64_t cur_unix;
  std::string error;
  uint64_t failed_hours;  // slots of done_hours that failed
  uint64_t cached_hours;  // slots of done_hours whose cache file already held data
  // While a pause the feed asked for holds every request of the running job, the line that says
  // so ("rate limited (503): waiting 42 s"); empty otherwise.
  std::string waiting;
  // Seconds a running job still needs at the pace of the slots it fetched so far; none before the
  // first fetched slot and for a job that is not running.
  std::optional<int64_t> left_s;
  // The starts of the slots of the job's range that stand doubted (the feed answered them empty
  // and the job could not yet take that as its word), ascending: those it stored so, and those it
  // found so in the cache and has not settled.
  std::vector<int64_t> doubted;
};

// The seconds left of a running job at the pace so far: its slots left times the time each fetched
// slot took (slots found in the cache cost nothing); none before the first fetched slot.
std::optional<int64_t> seconds_left(const DukaJob& job, std::chrono::steady_clock::time_point now);

inline bool is_candle_kind(const std::string& kind) { return kind == "m1"; }

struct EnqueueRequest {
  std::string symbol;
  double point = 0;
  int64_t from_unix = 0;
  int64_t to_unix = 0;
  std::string dest_dir;
  uint32_t threads = 0;
  std::string kind;
  TradingWeek week = TradingWeek::market;  // when the instrument trades
};

// Validates the request (a point must be a finite number of at least 1), cuts its range to the
// feed's history up to the last whole hour, sets the worker count and appends a pending job;
// answers its id. Does not start the scheduler.
Outcome<uint64_t> add_job(DownloadQueue& queue, const EnqueueRequest& request, int64_t now_unix);

// Moves the job to min(to_index, last position); false when no job has the id.
bool reorder_job(DownloadQueue& queue, uint64_t id, uint64_t to_index);

// Removes the jobs with the id that are not running.
void remove_job(DownloadQueue& queue, uint64_t id);

// Puts an error, stopped or cancelled job back to pending, into `dest_dir`
// when that is not blank; false otherwise. Does not start the scheduler.
bool reset_job_for_resume(DownloadQueue& queue, uint64_t id, const std::string& dest_dir);

// Removes every finished job.
void clear_finished(DownloadQueue& queue);

// Every job as a JobStatus, in queue order, as of `now`.
std::vector<JobStatus> job_statuses(
    DownloadQueue& queue, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Progress of the workers; each finds the first job with the id.
void raise_job_position(DownloadQueue& queue, uint64_t id, int64_t t);
void record_slot_done(DownloadQueue& queue, uint64_t id, uint64_t records, uint64_t bytes);
// A slot whose cache file exists counts in done_hours, and in cached_hours
// when the file holds data.
void record_slot_cached(DownloadQueue& queue, uint64_t id, bool holds_data);
// A slot done whose empty answer was stored doubted.
void record_slot_doubted(DownloadQueue& queue, uint64_t id, int64_t start_unix);
// A slot whose cache file stands doubted: the job names it until its answer settles it.
void record_doubt_found(DownloadQueue& queue, uint64_t id, int64_t start_unix);
// A doubted slot asked once more has its answer stored: it is doubted no longer, and its records
// and bytes count.
void record_doubt_settled(DownloadQueue& queue, uint64_t id, int64_t start_unix, uint64_t records,
                          uint64_t bytes);
// A doubted slot asked once more failed: it stays doubted, and the text replaces the job's error.
void record_doubt_failed(DownloadQueue& queue, uint64_t id, const std::string& text);
// The feed asked for a pause that holds the job's requests until `until`; after a throttled answer
// (status not 0) the job's requests keep one per `spacing`.
void record_feed_pause(DownloadQueue& queue, uint64_t id, std::chrono::steady_clock::time_point until,
                       long status, std::chrono::milliseconds spacing);
// A request of the job found no connection and is tried again; until `until` the job says so.
void record_connection_wait(DownloadQueue& queue, uint64_t id, const std::string& error,
                            std::chrono::steady_clock::time_point until);
// A failed slot counts in done_hours and in failed_hours; its text replaces the job's error.
void record_slot_error(DownloadQueue& queue, uint64_t id, const std::string& text);

// True for a text that is empty or only white space.
bool is_blank(const std::string& text);

}  // namespace lrv::duka
