#include "duka/download/download_worker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

void date_file(const std::filesystem::path& path, int64_t unix_ms) {
  const timespec at{static_cast<time_t>(unix_ms / 1000), static_cast<long>(unix_ms % 1000) * 1000000};
  const timespec times[2] = {at, at};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Dates a file written before its slot closed at the slot's start, so that a later run asks again.
void mark_unclosed(const DownloadRun& run, const HourSlot& slot, const std::filesystem::path& path) {
  if (slot_end_unix(run, slot) <= run.now_unix) return;
  date_file(path, slot_start_unix(slot) * 1000);
}

// The run's clock in Unix milliseconds: the job's start moved on by its steady clock. It runs up
// to a second behind the system's, whose seconds it starts from.
int64_t run_clock_ms(const DownloadRun& run) {
  return run.now_unix * 1000 +
         std::chrono::duration_cast<std::chrono::milliseconds>(run.steady_now() - run.started).count();
}

// A doubted file is dated when its doubt was raised, no sooner than it was; one dated less than a
// day after its slot ended holds an answer that came too soon to be the feed's word.
bool doubted_too_soon(const HourSlot& slot, const DownloadRun& run, int64_t dated_ms) {
  return dated_ms < (slot_end_unix(run, slot) + 86400) * 1000;
}

std::optional<int64_t> file_time_ms(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1000000;
}

void add_doubt(DownloadRun& run, const HourSlot& slot, std::chrono::steady_clock::time_point at,
               bool holds_data = false) {
  std::lock_guard hold(run.doubts_lock);
  run.doubts.push_back({slot, at, holds_data});
}

// Whether the instrument trades during some of the slot: crypto every day, a stock in its session,
// the others in the market's week.
bool slot_in_week(const DownloadRun& run, const HourSlot& slot) {
  return open_ms_within(run.week, slot_start_unix(slot) * 1000, slot_end_unix(run, slot) * 1000) > 0;
}

// How a slot is asked. `once`: its doubt is old enough, and this is the one more time it is asked;
// its empty answer then stands. `doubted`: its cache file stood doubted, and the job names it until
// an answer settles it. `holds_data`: its cache file holds data that an empty answer leaves alone.
struct SlotAsk {
  bool once = false;
  bool doubted = false;
  bool holds_data = false;
};

// The slot's outcome on the job. A doubted slot asked once more already counts in done_hours: its
// answer settles it, or its failure leaves it doubted.
void record_stored(DownloadQueue& queue, const DownloadRun& run, const HourSlot& slot, SlotAsk ask,
                   uint64_t records, uint64_t bytes) {
  if (run.rechecking) {
    record_doubt_settled(queue, run.job_id, slot_start_unix(slot), records, bytes);
    return;
  }
  record_slot_done(queue, run.job_id, records, bytes);
  if (ask.doubted) record_doubt_settled(queue, run.job_id, slot_start_unix(slot), 0, 0);
}

void record_failed(DownloadQueue& queue, const DownloadRun& run, const std::string& text) {
  if (run.rechecking)
    record_doubt_failed(queue, run.job_id, text);
  else
    record_slot_error(queue, run.job_id, text);
}

// Write failures no later slot escapes: the cache folder as a whole takes no more files.
bool cache_takes_no_more(int code) {
  return code == EROFS || code == ENOSPC || code == EDQUOT || code == EACCES || code == EPERM;
}

// A slot's file could not be written. A failure every later slot would meet ends the job at once
// with one line naming the cache folder, keeping what it cached; any other fails the slot.
void record_write_failure(DownloadQueue& queue, DownloadRun& run, const std::string& prefix,
                          const WriteFailure& failed) {
  if (!cache_takes_no_more(failed.code)) {
    record_failed(queue, run, prefix + failed.text);
    return;
  }
  if (!run.refused.exchange(true))
    record_failed(queue, run,
                  "cannot write to the cache folder " + run.dest_dir.string() + ": " + failed.text);
}

// An answer without data. Data the cache holds for the slot stays: the answer is doubted and asked
// again apart in time. Otherwise an empty cache file; a doubted one when the answer came inside the
// week through every retry (`doubted`: the job asks it once more before it ends, no sooner than its
// pause) or less than a day after the slot ended (dated at the slot's start: a later download asks
// it as a new slot).
void store_no_data(DownloadQueue& queue, DownloadRun& run, const HourSlot& slot,
                   const std::filesystem::path& path, const std::string& prefix, SlotAsk ask, bool doubted) {
  if (ask.holds_data) {
    if (!run.rechecking) add_doubt(run, slot, run.steady_now(), true);
    record_stored(queue, run, slot, ask, 0, 0);
    return;
  }
  const bool too_soon = slot_end_unix(run, slot) > run.fresh_after;
  const auto failed = run.write_file(path, doubted || too_soon ? encode_doubted_file()
                                           : run.candle_mode   ? encode_m1_day_file({})
                                                               : encode_tick_file({}));
  if (failed) {
    record_write_failure(queue, run, prefix, *failed);
  } else if (too_soon) {
    date_file(path, slot_start_unix(slot) * 1000);
    if (!run.rechecking) record_slot_doubted(queue, run.job_id, slot_start_unix(slot));
  } else if (doubted) {
    // Dated a second on, as the run's clock may be a second behind.
    date_file(path, run_clock_ms(run) + 1000);
    record_slot_doubted(queue, run.job_id, slot_start_unix(slot));
    add_doubt(run, slot, run.steady_now());
  } else {
    record_stored(queue, run, slot, ask, 0, 0);
  }
}

bool empty_body(const FetchOutcome& fetched) {
  return fetched.kind == FetchOutcome::Kind::body && fetched.body.empty();
}

// Decodes one unpacked body into the file image to store: the image and its record count, or the
// decoder's text.
template <class Record>
Outcome<std::pair<std::vector<unsigned char>, uint64_t>> body_image(
    const std::vector<unsigned char>& unpacked, double point,
    Outcome<std::vector<Record>> (*decode)(const std::vector<unsigned char>&, double),
    std::vector<unsigned char> (*encode)(const std::vector<Record>&)) {
  using Image = std::pair<std::vector<unsigned char>, uint64_t>;
  auto records = decode(unpacked, point);
  if (!records) return Outcome<Image>::fail(records.error);
  return Outcome<Image>::of(Image{encode(*records.value), records.value->size()});
}

std::filesystem::path slot_path(const DownloadRun& run, const HourSlot& slot) {
  return run.candle_mode
             ? m1_day_file_path(run.dest_dir, run.symbol, slot.year, slot.month, slot.day)
             : tick_file_path(run.dest_dir, run.symbol, slot.year, slot.month, slot.day, slot.hour);
}

// Asks the feed for the slot and stores its answer.
void ask_feed(DownloadQueue& queue, DownloadRun& run, FeedSession& session, const HourSlot& slot,
              const std::filesystem::path& path, SlotAsk ask);

// How a slot whose cache file stands doubted is asked: as a new slot when its answer came too soon
// to be the feed's word, once more when its doubt is old enough, or not before then: the job then
// asks it once more after its other slots, once the pause since the doubt has passed.
std::optional<SlotAsk> doubted_ask(DownloadQueue& queue, DownloadRun& run, const HourSlot& slot,
                                   const std::filesystem::path& path) {
  record_doubt_found(queue, run.job_id, slot_start_unix(slot));
  const auto dated = file_time_ms(path);
  if (!dated || doubted_too_soon(slot, run, *dated)) return SlotAsk{false, true, false};
  const auto age = std::chrono::milliseconds(std::max<int64_t>(0, run_clock_ms(run) - *dated));
  if (age >= run.recheck_delay) return SlotAsk{true, true, false};
  record_slot_doubted(queue, run.job_id, slot_start_unix(slot));
  add_doubt(run, slot, run.steady_now() - age);
  return std::nullopt;
}

void run_slot(DownloadQueue& queue, DownloadRun& run, FeedSession& session, const HourSlot& slot) {
  raise_job_position(queue, run.job_id, slot_start_unix(slot));
  const auto path = slot_path(run, slot);
  SlotAsk ask;
  if (const auto entry = entry_at(path)) {
    // Only a regular file is the slot's cache file: a folder or a link at its name is the user's, and
    // the slot cannot be written.
    if (!entry->is_regular) {
      record_failed(queue, run,
                    (run.candle_mode ? day_prefix(slot) : hour_prefix(slot)) + path.string() + ": " +
                        not_a_file_text(*entry));
      return;
    }
    // A file of more than its count holds records: the job has data without fetching.
    if (settled_file(run, slot, path, entry->size)) {
      record_slot_cached(queue, run.job_id, entry->size > 4);
      return;
    }
    if (doubted_file(path, slot_end_unix(run, slot))) {
      const auto doubted = doubted_ask(queue, run, slot, path);
      if (!doubted) return;
      ask = *doubted;
    } else {
      // Data written before its slot closed.
      ask.holds_data = true;
    }
  }
  ask_feed(queue, run, session, slot, path, ask);
}

void ask_feed(DownloadQueue& queue, DownloadRun& run, FeedSession& session, const HourSlot& slot,
              const std::filesystem::path& path, SlotAsk ask) {
  const DaySlot day{slot.year, slot.month, slot.day};
  const std::string url = run.candle_mode ? candle_file_url(run.base_url, run.symbol, day)
                                          : tick_file_url(run.base_url, run.symbol, slot);
  const std::string prefix = run.candle_mode ? day_prefix(slot) : hour_prefix(slot);
  const Pause pause = stoppable_pause(run.pause, session);
  // While a request finds no connection and is tried again, the job says what it waits for: the
  // pause and the next connection attempt.
  const RetryNote retrying = [&queue, &run](const std::string& error, std::chrono::milliseconds wait) {
    record_connection_wait(queue, run.job_id, error, run.steady_now() + wait + run.connect_timeout);
  };
  const std::size_t unpack_limit = run.candle_mode ? max_day_candles_size : max_hour_ticks_size;
  FetchOutcome fetched = fetch_with_retry(session, url, pause, *run.throttle, retrying, unpack_limit);
  // The feed at times answers empty for a trading hour that holds data: asked again a few times,
  // unless this is the one more time a doubted slot is asked. So is a slot whose cached data an
  // empty answer would otherwise leave in doubt.
  const bool in_week = slot_in_week(run, slot);
  const bool asks_again = (in_week || ask.holds_data) && !ask.once;
  for (int again = 0; asks_again && again < run.empty_retries && empty_body(fetched) && !session.stopped();
       ++again) {
    pause(run.empty_retry_delay);
    if (session.stopped()) break;
    fetched = fetch_with_retry(session, url, pause, *run.throttle, retrying, unpack_limit);
  }
  // A slot a cancel or a refusal cut short is not done: the job ends stopped, cancelled or refused.
  if (session.stopped()) return;
  if (ends_the_job(fetched)) {
    // One line for the job, from the first worker the feed refused or could not reach; the others
    // end without a word.
    if (!run.refused.exchange(true)) record_failed(queue, run, fetched.error);
    return;
  }
  if (fetched.kind == FetchOutcome::Kind::error) {
    record_failed(queue, run, prefix + fetched.error);
    return;
  }
  // The feed answers an hour (or a day) without data with an empty body, or with 404. An empty
  // answer inside the week that stood through the retries is marked doubted, unless this is the
  // slot's one more ask: then it stands.
  if (fetched.kind == FetchOutcome::Kind::no_data || fetched.body.empty()) {
    store_no_data(queue, run, slot, path, prefix, ask, in_week && empty_body(fetched) && !ask.once);
    return;
  }
  const auto image =
      run.candle_mode ? body_image<M1Bar>(fetched.unpacked, run.point, decode_candle_bi5, encode_m1_day_file)
                      : body_image<Tick>(fetched.unpacked, run.point, decode_tick_bi5, encode_tick_file);
  if (!image) {
    record_failed(queue, run, prefix + image.error);
    return;
  }
  if (const auto failed = run.write_file(path, image.value->first)) {
    record_write_failure(queue, run, prefix, *failed);
    return;
  }
  mark_unclosed(run, slot, path);
  record_stored(queue, run, slot, ask, image.value->second, fetched.body.size());
}

// A slot this job doubted, asked once more when its own pause since the doubt has passed.
void recheck_slot(DownloadQueue& queue, DownloadRun& run, FeedSession& session, const DoubtedAsk& doubt) {
  const auto due = doubt.at + run.recheck_delay;
  const auto now = run.steady_now();
  if (due > now) stoppable_pause(run.pause, session)(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  if (session.stopped()) return;
  ask_feed(queue, run, session, doubt.slot, slot_path(run, doubt.slot),
           SlotAsk{true, !doubt.holds_data, doubt.holds_data});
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
      if (run.rechecking)
        recheck_slot(queue, run, session, run.doubts[index]);
      else
        run_slot(queue, run, session, slot);
    } catch (const std::exception& e) {
      record_failed(queue, run, (run.candle_mode ? day_prefix(slot) : hour_prefix(slot)) + e.what());
    }
  }
}

void name_unasked_doubts(DownloadQueue& queue, const DownloadRun& run) {
  for (std::size_t i = std::min(run.next_slot.load(), run.slots.size()); i < run.slots.size(); ++i) {
    const HourSlot& slot = run.slots[i];
    if (doubted_file(slot_path(run, slot), slot_end_unix(run, slot)))
      record_doubt_found(queue, run.job_id, slot_start_unix(slot));
  }
}

bool begin_recheck(const DownloadQueue& queue, DownloadRun& run) {
  if (cancelled(queue, run) || run.doubts.empty()) return false;
  std::stable_sort(run.doubts.begin(), run.doubts.end(),
                   [](const DoubtedAsk& a, const DoubtedAsk& b) { return a.at < b.at; });
  run.slots.clear();
  for (const DoubtedAsk& d : run.doubts) run.slots.push_back(d.slot);
  run.next_slot.store(0);
  run.rechecking = true;
  return true;
}

}  // namespace lrv::duka
