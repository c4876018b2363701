#include "duka/download/download_worker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/market_week.h"
#include "duka/feed/bi5.h"
#include "duka/feed/feed_address.h"
#include "duka/folder_listing.h"
#include "duka/number_text.h"

namespace lrv::duka {

namespace {

bool cancelled(const DownloadQueue& queue, const DownloadRun& run) {
  return queue.cancel_current.load() || queue.cancel_all.load() || run.refused.load();
}

int64_t slot_end_unix(const DownloadRun& run, const HourSlot& slot) {
  return slot_start_unix(slot) + (run.candle_mode ? 86400 : 3600);
}

// A cache file that can be used as it stands: an empty one not doubted, or one with data written
// once its slot had closed (one written before holds only what had come by then).
bool settled_file(const DownloadRun& run, const HourSlot& slot, const std::filesystem::path& path,
                  uint64_t size) {
  if (doubted_file(path, slot_end_unix(run, slot))) return false;
  if (size == 4) return true;
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 || info.st_mtime >= slot_end_unix(run, slot);
}

// Dates a file written before its slot closed at the slot's start, so that a later run asks again.
void mark_unclosed(const DownloadRun& run, const HourSlot& slot, const std::filesystem::path& path) {
  if (slot_end_unix(run, slot) <= run.now_unix) return;
  const timespec times[2] = {{static_cast<time_t>(slot_start_unix(slot)), 0},
                             {static_cast<time_t>(slot_start_unix(slot)), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Whether the instrument trades during some of the slot: crypto every day, a stock in its session,
// the others in the market's week.
bool slot_in_week(const DownloadRun& run, const HourSlot& slot) {
  return open_ms_within(run.week, slot_start_unix(slot) * 1000, slot_end_unix(run, slot) * 1000) > 0;
}

// An answer without data: an empty cache file, unless the slot is too new to be sure; `doubted`
// marks it so that the next download asks again.
void store_no_data(DownloadQueue& queue, DownloadRun& run, const HourSlot& slot,
                   const std::filesystem::path& path, const std::string& prefix, bool doubted) {
  if (slot_end_unix(run, slot) > run.fresh_after) {
    record_slot_done(queue, run.job_id, 0, 0);
    return;
  }
  const auto failed = doubted           ? write_doubted_empty_file(path)
                      : run.candle_mode ? write_m1_day_file(path, {})
                                        : write_tick_file(path, {});
  if (failed)
    record_slot_error(queue, run.job_id, prefix + *failed);
  else if (doubted)
    record_slot_doubted(queue, run.job_id, slot_start_unix(slot));
  else
    record_slot_done(queue, run.job_id, 0, 0);
}

bool empty_body(const FetchOutcome& fetched) {
  return fetched.kind == FetchOutcome::Kind::body && fetched.body.empty();
}

// Decodes one body and writes it; answers the slot's records or the error text.
template <class Record>
Outcome<uint64_t> store_body(
    const std::vector<unsigned char>& body, std::size_t max_size, const std::filesystem::path& path,
    double point, Outcome<std::vector<Record>> (*decode)(const std::vector<unsigned char>&, double),
    std::optional<std::string> (*write)(const std::filesystem::path&, const std::vector<Record>&)) {
  auto unpacked = lzma_unpack(body, max_size);
  if (!unpacked) return Outcome<uint64_t>::fail(unpacked.error);
  auto records = decode(*unpacked.value, point);
  if (!records) return Outcome<uint64_t>::fail(records.error);
  if (auto failed = write(path, *records.value)) return Outcome<uint64_t>::fail(*failed);
  return {records.value->size(), {}};
}

void run_slot(DownloadQueue& queue, DownloadRun& run, FeedSession& session, const HourSlot& slot) {
  raise_job_position(queue, run.job_id, slot_start_unix(slot));
  const DaySlot day{slot.year, slot.month, slot.day};
  const auto path =
      run.candle_mode ? m1_day_file_path(run.dest_dir, run.symbol, slot.year, slot.month, slot.day)
                      : tick_file_path(run.dest_dir, run.symbol, slot.year, slot.month, slot.day, slot.hour);
  const std::string prefix = run.candle_mode ? day_prefix(slot) : hour_prefix(slot);
  // A doubted file was asked for before, and is asked for once more.
  bool asked_before = false;
  if (const auto entry = entry_at(path)) {
    // Only a regular file is the slot's cache file: a folder or a link at its name is the user's, and
    // the slot cannot be written.
    if (!entry->is_regular) {
      record_slot_error(queue, run.job_id, prefix + path.string() + ": " + not_a_file_text(*entry));
      return;
    }
    // A file of more than its count holds records: the job has data without fetching.
    if (settled_file(run, slot, path, entry->size)) {
      record_slot_cached(queue, run.job_id, entry->size > 4);
      return;
    }
    asked_before = true;
  }
  const std::string url = run.candle_mode ? candle_file_url(run.base_url, run.symbol, day)
                                          : tick_file_url(run.base_url, run.symbol, slot);
  const Pause pause = stoppable_pause(run.pause, session);
  // While a request finds no connection and is tried again, the job says what it waits for: the
  // pause and the next connection attempt.
  const RetryNote retrying = [&queue, &run](const std::string& error, std::chrono::milliseconds wait) {
    record_connection_wait(queue, run.job_id, error, run.steady_now() + wait + run.connect_timeout);
  };
  FetchOutcome fetched = fetch_with_retry(session, url, pause, *run.throttle, retrying);
  // The feed at times answers empty for a trading hour that holds data: asked again a few times,
  // unless this is the one more time a doubted slot is asked.
  const bool in_week = slot_in_week(run, slot);
  for (int again = 0;
       in_week && !asked_before && again < run.empty_retries && empty_body(fetched) && !session.stopped();
       ++again) {
    pause(run.empty_retry_delay);
    if (session.stopped()) break;
    fetched = fetch_with_retry(session, url, pause, *run.throttle, retrying);
  }
  // A slot a cancel or a refusal cut short is not done: the job ends stopped, cancelled or refused.
  if (session.stopped()) return;
  if (ends_the_job(fetched)) {
    // One line for the job, from the first worker the feed refused or could not reach; the others
    // end without a word.
    if (!run.refused.exchange(true)) record_slot_error(queue, run.job_id, fetched.error);
    return;
  }
  if (fetched.kind == FetchOutcome::Kind::error) {
    record_slot_error(queue, run.job_id, prefix + fetched.error);
    return;
  }
  // The feed answers an hour (or a day) without data with an empty body, or with 404. An empty
  // answer inside the week that stood through the retries is marked doubted, unless the slot was
  // doubted before: then it stands.
  if (fetched.kind == FetchOutcome::Kind::no_data || fetched.body.empty()) {
    store_no_data(queue, run, slot, path, prefix, in_week && empty_body(fetched) && !asked_before);
    return;
  }
  const auto stored = run.candle_mode ? store_body<M1Bar>(fetched.body, max_day_candles_size, path, run.point,
                                                          decode_candle_bi5, write_m1_day_file)
                                      : store_body<Tick>(fetched.body, max_hour_ticks_size, path, run.point,
                                                         decode_tick_bi5, write_tick_file);
  if (!stored) {
    record_slot_error(queue, run.job_id, prefix + stored.error);
    return;
  }
  mark_unclosed(run, slot, path);
  record_slot_done(queue, run.job_id, *stored.value, fetched.body.size());
}

}  // namespace

std::string hour_prefix(const HourSlot& slot) {
  return std::to_string(slot.year) + "-" + zero_padded(int64_t{slot.month} + 1, 2) + "-" +
         std::to_string(slot.day) + " " + std::to_string(slot.hour) + "h: ";
}

std::string day_prefix(const HourSlot& slot) {
  return std::to_string(slot.year) + "-" + zero_padded(int64_t{slot.month} + 1, 2) + "-" +
         std::to_string(slot.day) + ": ";
}

void download_worker(DownloadQueue& queue, DownloadRun& run) {
  FeedSession session(run.client, run.workers, [&queue, &run] { return cancelled(queue, run); });
  for (;;) {
    if (cancelled(queue, run)) return;
    const std::size_t index = run.next_slot.fetch_add(1);
    if (index >= run.slots.size()) return;
    const HourSlot& slot = run.slots[index];
    try {
      run_slot(queue, run, session, slot);
    } catch (const std::exception& e) {
      record_slot_error(queue, run.job_id,
                        (run.candle_mode ? day_prefix(slot) : hour_prefix(slot)) + e.what());
    }
  }
}

}  // namespace lrv::duka
