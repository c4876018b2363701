/*
 * Edits the shared list of download jobs and turns it into the status shown to a user. Jobs are
 * added, moved, removed and reset here; the workers then report each slot's outcome under the
 * job's id, and job_statuses copies the list out with a waiting line and a time estimate. The
 * functions that change or copy the list take queue.lock themselves, while find_job and
 * name_doubted rely on the lock their caller holds. A report for an id that is no longer in the
 * list is dropped silently.
 */
#include "duka/download/queue_ops.h"

#include <algorithm>
#include <cmath>

#include "duka/calendar/calendar.h"
#include "duka/calendar/feed_span.h"
#include "duka/calendar/slots.h"
#include "duka/feed/throttle.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

constexpr double max_point = 1e10;

// The pointer leads into the list itself, so it must not be kept past the caller's hold on
// queue.lock: another thread may then insert or erase jobs.
DukaJob* find_job(DownloadQueue& queue, uint64_t id) {
  for (auto& job : queue.jobs)
    if (job.id == id) return &job;
  return nullptr;
}

// Milliseconds as seconds with no trailing zeros: "1", "0.06".
std::string seconds_text(std::chrono::milliseconds ms) {
  std::string text = std::to_string(ms.count() / 1000);
  if (const auto rest = ms.count() % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: 60 ms gives "1060", then "060", and without its
    // trailing zero "06", so the text is "0.06". The rest is not 0 here, so the trimming loop
    // stops at a digit.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

// What a pause of the status waits out.
std::string pause_reason(long status) {
  if (status == 0) return "connections closed without an answer";
  if (status == held_without_answer) return "connections held without an answer";
  if (status == 502 || status == 504) return "gateway error (" + std::to_string(status) + ")";
  // Every status not named above, 503 among them, reads as rate limiting.
  return "rate limited (" + std::to_string(status) + ")";
}

// Picks one line by precedence: a running feed pause, then a connection wait, then the lasting
// pace.
std::string waiting_line(const DukaJob& job, std::chrono::steady_clock::time_point now) {
  if (job.status != JobState::running) return {};
  if (now >= job.feed_pause_until) {
    if (now < job.connection_wait_until)
      return "no connection to the feed yet, trying again: " + job.connection_wait;
    // Between the pauses of a throttled job the pace holds: the line stays, saying what it is.
    if (job.paced_status == 0) return {};
    return pause_reason(job.paced_status) + ": at most one request every " + seconds_text(job.paced_spacing) +
           " s";
  }
  // Rounded up, so a pause with 200 ms left reads 1 s and not 0 s.
  const auto left = std::chrono::ceil<std::chrono::seconds>(job.feed_pause_until - now).count();
  return pause_reason(job.feed_pause_status) + ": waiting " + std::to_string(left) + " s";
}

}  // namespace

bool is_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Every check comes before the first change, so a rejected request leaves the worker count, the
// ids and the list as they were. The point's range test is written negated because a NaN fails
// both comparisons and is thereby rejected too.
Outcome<uint64_t> add_job(DownloadQueue& queue, const EnqueueRequest& request, int64_t now_unix) {
  if (is_blank(request.symbol) || is_blank(request.dest_dir))
    return Outcome<uint64_t>::fail("symbol and dest_dir required");
  if (auto bad = check_feed_symbol(request.symbol)) return Outcome<uint64_t>::fail(*bad);
  // Prices are feed integers divided by the point (10 to the instrument's
  // digits). Below 1 (0, a denormal, a negative) or not finite it would cache
  // infinite or negative prices; above 1e10 (ten decimals) the 32-bit feed
  // integers would all be prices below 0.22, as no instrument has.
  if (!(request.point >= 1 && request.point <= max_point))
    return Outcome<uint64_t>::fail("point must be a number from 1 to 1e10");
  const auto [from, feed_to] = within_feed_history(request.from_unix, request.to_unix, now_unix);
  const int64_t to = std::min(feed_to, last_whole_hour_end(now_unix));
  const uint64_t hours = hour_count(from, to);
  if (hours == 0) return Outcome<uint64_t>::fail("empty date range");
  // The count belongs to the queue, not to this job: the latest accepted request sets it for all.
  // A request for 0 threads becomes 1, one for 40 becomes 16.
  queue.workers.store(std::clamp<uint32_t>(request.threads, 1, 16));
  // fetch_add answers the old value: with next_id at 4 this job gets 5, and a concurrent caller
  // gets 6.
  const uint64_t id = queue.next_id.fetch_add(1) + 1;
  DukaJob job;
  job.symbol = request.symbol;
  job.kind = request.kind;
  job.dest_dir = request.dest_dir;
  job.id = id;
  job.point = request.point;
  job.week = request.week;
  job.from_unix = from;
  job.to_unix = to;
  job.total_hours = hours;
  job.cur_unix = from;
  std::lock_guard hold(queue.lock);
  queue.jobs.push_back(std::move(job));
  return {id, {}};
}

bool reorder_job(DownloadQueue& queue, uint64_t id, uint64_t to_index) {
  std::lock_guard hold(queue.lock);
  auto it = std::find_if(queue.jobs.begin(), queue.jobs.end(), [id](const DukaJob& j) { return j.id == id; });
  if (it == queue.jobs.end()) return false;
  DukaJob job = std::move(*it);
  queue.jobs.erase(it);
  // Clamped after the erase, when the list is one shorter: of 3 jobs, a to_index of 9 becomes 2,
  // the last place once the job is back in.
  const auto at = static_cast<std::size_t>(std::min<uint64_t>(to_index, queue.jobs.size()));
  queue.jobs.insert(queue.jobs.begin() + static_cast<std::ptrdiff_t>(at), std::move(job));
  return true;
}

void remove_job(DownloadQueue& queue, uint64_t id) {
  std::lock_guard hold(queue.lock);
  // A running job stays, as its workers still report to it by id.
  std::erase_if(queue.jobs, [id](const DukaJob& j) { return j.id == id && j.status != JobState::running; });
}

bool reset_job_for_resume(DownloadQueue& queue, uint64_t id, const std::string& dest_dir) {
  std::lock_guard hold(queue.lock);
  DukaJob* job = find_job(queue, id);
  if (!job || !is_finished(job->status) || job->status == JobState::done) return false;
  job->status = JobState::pending;
  job->error.clear();
  // The slot counters restart because a resumed job goes through its range again. The ticks and
  // bytes are left alone here: slots found in the cache add nothing to them.
  job->done_hours = 0;
  job->failed_hours = 0;
  job->cached_hours = 0;
  job->skipped_hours = 0;
  job->doubted.clear();
  job->paced_status = 0;
  job->cur_unix = job->from_unix;
  if (!is_blank(dest_dir)) job->dest_dir = dest_dir;
  return true;
}

void clear_finished(DownloadQueue& queue) {
  std::lock_guard hold(queue.lock);
  std::erase_if(queue.jobs, [](const DukaJob& j) { return is_finished(j.status); });
}

std::optional<int64_t> seconds_left(const DukaJob& job, std::chrono::steady_clock::time_point now) {
  // Requiring more done than skipped slots keeps the unsigned subtraction below from wrapping and
  // the divisor above 0.
  if (job.status != JobState::running || job.done_hours <= job.skipped_hours || now <= job.run_started)
    return std::nullopt;
  const double fetched = static_cast<double>(job.done_hours - job.skipped_hours);
  const double left =
      static_cast<double>(job.total_hours > job.done_hours ? job.total_hours - job.done_hours : 0);
  const double elapsed = std::chrono::duration<double>(now - job.run_started).count();
  // With 40 slots, 10 done of which 4 came from the cache, and 60 s elapsed, 6 fetched slots took
  // 10 s each, so the 30 left need 300 s.
  return static_cast<int64_t>(std::ceil(elapsed / fetched * left));
}

std::vector<JobStatus> job_statuses(DownloadQueue& queue, std::chrono::steady_clock::time_point now) {
  std::lock_guard hold(queue.lock);
  std::vector<JobStatus> out;
  out.reserve(queue.jobs.size());
  // The values are matched to JobStatus by position; swapping two neighbouring counters would
  // still compile.
  for (const auto& j : queue.jobs)
    out.push_back(JobStatus{j.id, j.symbol, j.kind, job_state_name(j.status), j.total_hours, j.done_hours,
                            j.ticks, j.bytes, j.cur_unix, j.error, j.failed_hours, j.cached_hours,
                            waiting_line(j, now), seconds_left(j, now), j.doubted});
  return out;
}

void record_feed_pause(DownloadQueue& queue, uint64_t id, std::chrono::steady_clock::time_point until,
                       long status, std::chrono::milliseconds spacing) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    // The latest report replaces the earlier one, even when it ends sooner.
    job->feed_pause_until = until;
    job->feed_pause_status = status;
    // Only an answer sets the pace; connections that brought none do not.
    if (status > 0) {
      job->paced_status = status;
      job->paced_spacing = spacing;
    }
  }
}

void raise_job_position(DownloadQueue& queue, uint64_t id, int64_t t) {
  std::lock_guard hold(queue.lock);
  // Workers take slots side by side and may report out of order; the position only moves forward.
  if (DukaJob* job = find_job(queue, id); job && t > job->cur_unix) job->cur_unix = t;
}

void record_connection_wait(DownloadQueue& queue, uint64_t id, const std::string& error,
                            std::chrono::steady_clock::time_point until) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    job->connection_wait = error;
    job->connection_wait_until = until;
  }
}

void record_slot_done(DownloadQueue& queue, uint64_t id, uint64_t records, uint64_t bytes) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    // The clock's epoch lies in the past, so waiting_line drops the connection line at once.
    job->connection_wait_until = {};
    job->done_hours += 1;
    job->ticks += records;
    job->bytes += bytes;
  }
}

void record_slot_cached(DownloadQueue& queue, uint64_t id, bool holds_data) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    job->done_hours += 1;
    // Counts empty cache files too, which cached_hours does not, so that seconds_left measures the
    // pace on fetched slots alone.
    job->skipped_hours += 1;
    if (holds_data) job->cached_hours += 1;
  }
}

namespace {

// Keeps the list ascending and free of duplicates: into 10, 30 a 20 goes between, while a second
// 30 changes nothing. Repeats do occur, as a slot found doubted can be stored doubted again in the
// same run.
void name_doubted(DukaJob& job, int64_t start_unix) {
  const auto at = std::lower_bound(job.doubted.begin(), job.doubted.end(), start_unix);
  if (at == job.doubted.end() || *at != start_unix) job.doubted.insert(at, start_unix);
}

}  // namespace

void record_slot_doubted(DownloadQueue& queue, uint64_t id, int64_t start_unix) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    job->connection_wait_until = {};
    // Counted as done now, so the later recheck must not count the slot again.
    job->done_hours += 1;
    name_doubted(*job, start_unix);
  }
}

void record_doubt_found(DownloadQueue& queue, uint64_t id, int64_t start_unix) {
  std::lock_guard hold(queue.lock);
  // done_hours stays as it is: finding the doubt is not yet the slot's outcome.
  if (DukaJob* job = find_job(queue, id)) name_doubted(*job, start_unix);
}

void record_doubt_settled(DownloadQueue& queue, uint64_t id, int64_t start_unix, uint64_t records,
                          uint64_t bytes) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    job->connection_wait_until = {};
    // Removes nothing when the slot was never named, as with a recheck of a slot whose cache file
    // held data.
    std::erase(job->doubted, start_unix);
    job->ticks += records;
    job->bytes += bytes;
  }
}

void record_doubt_failed(DownloadQueue& queue, uint64_t id, const std::string& text) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    // Neither done_hours nor failed_hours moves, so a job can carry an error text with no failed
    // slots.
    job->error = text;
    job->connection_wait_until = {};
  }
}

void record_slot_error(DownloadQueue& queue, uint64_t id, const std::string& text) {
  std::lock_guard hold(queue.lock);
  if (DukaJob* job = find_job(queue, id)) {
    // A failure also counts as done, so failed slots do not remain in the work seconds_left still
    // expects.
    job->done_hours += 1;
    job->failed_hours += 1;
    job->error = text;
    job->connection_wait_until = {};
  }
}

}  // namespace lrv::duka
