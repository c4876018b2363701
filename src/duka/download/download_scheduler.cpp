#include "duka/download/download_scheduler.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "duka/calendar/slots.h"
#include "duka/download/download_worker.h"
#include "duka/feed/feed_client.h"

namespace lrv::duka {

namespace {

// Ends every pending job with the text and lets the scheduler go, in one hold.
void end_with_error(DownloadQueue& queue, const std::string& text) {
  std::lock_guard hold(queue.lock);
  for (auto& job : queue.jobs) {
    if (job.status != JobState::pending) continue;
    job.status = JobState::error;
    job.error = text;
  }
  queue.scheduler_running.store(false);
}

struct TakenJob {
  uint64_t id;
  std::string symbol;
  std::string kind;
  std::filesystem::path dest_dir;
  double point;
  TradingWeek week;
  int64_t from_unix;
  int64_t to_unix;
};

// Marks the first pending job running, or ends the run when there is none or
// cancel-all is set; the decision and the flag change share one hold.
std::optional<TakenJob> take_next_job(DownloadQueue& queue, std::chrono::steady_clock::time_point now) {
  std::lock_guard hold(queue.lock);
  if (queue.cancel_all.load()) {
    for (auto& job : queue.jobs)
      if (job.status == JobState::pending) job.status = JobState::cancelled;
    queue.cancel_all.store(false);
    queue.scheduler_running.store(false);
    return std::nullopt;
  }
  for (auto& job : queue.jobs) {
    if (job.status != JobState::pending) continue;
    job.status = JobState::running;
    job.run_started = now;
    return TakenJob{job.id,    job.symbol, job.kind,      job.dest_dir,
                    job.point, job.week,   job.from_unix, job.to_unix};
  }
  queue.scheduler_running.store(false);
  return std::nullopt;
}

std::vector<HourSlot> job_slots(const TakenJob& job) {
  if (!is_candle_kind(job.kind)) return hour_range(job.from_unix, job.to_unix);
  std::vector<HourSlot> slots;
  const auto days = day_range(job.from_unix, job.to_unix);
  slots.reserve(days.size());
  for (const auto& d : days) slots.push_back(HourSlot{d.year, d.month, d.day, 0});
  return slots;
}

void set_total(DownloadQueue& queue, uint64_t id, uint64_t total) {
  std::lock_guard hold(queue.lock);
  for (auto& job : queue.jobs)
    if (job.id == id) {
      job.total_hours = total;
      return;
    }
}

void finish_job(DownloadQueue& queue, uint64_t id) {
  std::lock_guard hold(queue.lock);
  for (auto& job : queue.jobs) {
    if (job.id != id) continue;
    job.status = queue.cancel_all.load()       ? JobState::cancelled
                 : queue.cancel_current.load() ? JobState::stopped
                 : !job.error.empty()          ? JobState::error
                                               : JobState::done;
    return;
  }
}

// Runs the job's workers and waits for them. A worker thread that cannot be
// started is left out; when none starts, this thread does the work.
void run_workers(DownloadQueue& queue, DownloadRun& run, uint32_t count) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back([&queue, &run] { download_worker(queue, run); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads.empty()) download_worker(queue, run);
  for (auto& t : threads) t.join();
}

}  // namespace

bool start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void download_scheduler(DownloadQueue& queue, const SchedulerSetup& setup) {
  auto client = build_feed_client(setup.feed);
  if (!client) {
    end_with_error(queue, client.error);
    return;
  }
  // The feed throttles by address: one pause for every job of the run.
  Throttle throttle(setup.feed.steady_now, setup.feed.request_spacing, setup.feed.refusal_span);
  while (auto job = take_next_job(queue, setup.feed.steady_now())) {
    queue.cancel_current.store(false);
    auto run = std::make_unique<DownloadRun>();
    run->slots = job_slots(*job);
    set_total(queue, job->id, run->slots.size());
    run->dest_dir = job->dest_dir;
    run->symbol = job->symbol;
    run->base_url = setup.feed.base_url;
    run->job_id = job->id;
    run->point = job->point;
    run->candle_mode = is_candle_kind(job->kind);
    run->week = job->week;
    run->client = *client.value;
    run->pause = setup.feed.pause;
    run->empty_retry_delay = setup.feed.empty_retry_delay;
    run->empty_retries = setup.feed.empty_retries;
    run->recheck_delay = setup.feed.recheck_delay;
    run->throttle = &throttle;
    run->write_file = setup.write_file;
    run->steady_now = setup.feed.steady_now;
    run->connect_timeout = setup.feed.connect_timeout;
    run->now_unix = setup.feed.now_unix();
    run->started = setup.feed.steady_now();
    run->fresh_after = run->now_unix - 86400;
    const uint32_t workers = queue.workers.load();
    run->workers = workers == 0 ? 1 : workers;
    // While a pause the feed asked for holds, every worker of the job waits: the job says so.
    throttle.on_pause([&queue, id = job->id, spacing = setup.feed.request_spacing](const FeedPause& pause) {
      record_feed_pause(queue, id, pause.until, pause.status, spacing);
    });
    run_workers(queue, *run, run->workers);
    // The slots the job doubted are asked once more before it ends; a job cut short names the
    // doubted ones it did not reach.
    if (begin_recheck(queue, *run))
      run_workers(queue, *run, run->workers);
    else
      name_unasked_doubts(queue, *run);
    throttle.on_pause({});
    finish_job(queue, job->id);
  }
}

std::optional<std::string> ensure_scheduler(DownloadQueue& queue, const SchedulerSetup& setup) {
  if (queue.scheduler_running.exchange(true)) return std::nullopt;
  queue.cancel_all.store(false);
  queue.cancel_current.store(false);
  if (setup.start_thread([&queue, setup] { download_scheduler(queue, setup); })) return std::nullopt;
  const std::string text = "cannot start the download scheduler thread";
  end_with_error(queue, text);
  return text;
}

Outcome<uint64_t> enqueue_download(DownloadQueue& queue, const EnqueueRequest& request,
                                   const SchedulerSetup& setup) {
  auto id = add_job(queue, request, setup.feed.now_unix());
  if (!id) return id;
  if (auto failed = ensure_scheduler(queue, setup)) return Outcome<uint64_t>::fail(*failed);
  return id;
}

bool resume_download(DownloadQueue& queue, uint64_t id, const std::string& dest_dir,
                     const SchedulerSetup& setup) {
  if (!reset_job_for_resume(queue, id, dest_dir)) return false;
  return !ensure_scheduler(queue, setup).has_value();
}

}  // namespace lrv::duka
