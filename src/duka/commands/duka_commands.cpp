#include "duka/commands/duka_commands.h"

#include <atomic>
#include <limits>

#include "duka/cache/cache_scan.h"
#include "duka/cache/coverage.h"
#include "duka/cache/default_dir.h"
#include "duka/download/download_scheduler.h"
#include "duka/feed/first_quote.h"

namespace lrv::duka {

namespace {

SchedulerSetup process_setup() {
  return SchedulerSetup{feed_settings_from_env(download_timeout), start_detached_thread};
}

// The steady clock's count at the last "duka_first_quote_cancel".
std::atomic<int64_t> first_quote_cancelled_at{std::numeric_limits<int64_t>::min()};

TradingWeek trading_week(const std::optional<bool>& crypto, const std::optional<bool>& stock) {
  if (crypto.value_or(false)) return TradingWeek::every_day;
  return stock.value_or(false) ? TradingWeek::us_stock : TradingWeek::market;
}

template <class T>
Result<T> result_of(Outcome<T> outcome) {
  if (!outcome) return Error{std::move(outcome.error)};
  return std::move(*outcome.value);
}

}  // namespace

Result<EnqueuedJob> duka_enqueue(const std::string& symbol, double point, int64_t from_unix, int64_t to_unix,
                                 const std::string& dest_dir, uint32_t threads, const std::string& kind,
                                 const std::optional<bool>& crypto, const std::optional<bool>& stock) {
  const EnqueueRequest request{symbol,   point,   from_unix, to_unix,
                               dest_dir, threads, kind,      trading_week(crypto, stock)};
  auto id = enqueue_download(download_queue(), request, process_setup());
  if (!id) return Error{id.error};
  return EnqueuedJob{*id.value};
}

std::vector<JobStatus> duka_progress() { return job_statuses(download_queue()); }

bool duka_remove_job(uint64_t id) {
  remove_job(download_queue(), id);
  return true;
}

bool duka_resume_job(uint64_t id, const std::string& dest_dir) {
  return resume_download(download_queue(), id, dest_dir, process_setup());
}

bool duka_reorder(uint64_t id, uint64_t to_index) { return reorder_job(download_queue(), id, to_index); }

bool duka_clear_finished() {
  clear_finished(download_queue());
  return true;
}

Result<std::optional<int64_t>> duka_first_quote(const std::string& symbol,
                                                const std::optional<std::string>& kind,
                                                const std::optional<bool>& crypto,
                                                const std::optional<bool>& stock,
                                                std::chrono::steady_clock::time_point asked_at) {
  // A cancel given before this probe was asked for is not for it.
  const uint64_t cancels = download_queue().cancels.load();
  const int64_t asked = asked_at.time_since_epoch().count();
  auto stop = [cancels, asked] {
    return download_queue().cancels.load() != cancels || first_quote_cancelled_at.load() >= asked;
  };
  return result_of(first_quote(symbol, kind.value_or("ticks"), trading_week(crypto, stock),
                               feed_settings_from_env(first_quote_timeout), stop));
}

bool duka_first_quote_cancel() {
  first_quote_cancelled_at.store(std::chrono::steady_clock::now().time_since_epoch().count());
  return true;
}

Result<std::string> duka_default_dir() {
  auto dir = default_cache_dir();
  if (!dir) return Error{dir.error};
  return dir.value->string();
}

Result<DukaCoverage> duka_coverage(const std::string& symbol, const std::string& dest_dir,
                                   const std::string& kind) {
  return result_of(cache_coverage(dest_dir, symbol, kind));
}

Result<DukaScan> duka_scan_dir(const std::string& dest_dir) { return result_of(scan_cache_dir(dest_dir)); }

uint64_t duka_total_size(const std::string& dest_dir) { return cache_total_size(dest_dir); }

}  // namespace lrv::duka
