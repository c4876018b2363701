#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duka/commands/duka_answers.h"
#include "lib/result.h"

namespace lrv::duka {

// Bodies of the download queue and cache inventory commands over the
// process-wide queue, arguments in the order the command reads them.
// `crypto`: the instrument trades every day; `stock`: it trades in a US stock's session.
Result<EnqueuedJob> duka_enqueue(const std::string& symbol, double point, int64_t from_unix, int64_t to_unix,
                                 const std::string& dest_dir, uint32_t threads, const std::string& kind,
                                 const std::optional<bool>& crypto, const std::optional<bool>& stock);
std::vector<JobStatus> duka_progress();
bool duka_remove_job(uint64_t id);
bool duka_resume_job(uint64_t id, const std::string& dest_dir);
bool duka_reorder(uint64_t id, uint64_t to_index);
bool duka_clear_finished();
// Stops with "cancelled" at a "duka_cancel" or "duka_cancel_all" given while
// it runs, and at a "duka_first_quote_cancel" given since it was asked for at
// `asked_at`, also while it still waited for a network worker.
Result<std::optional<int64_t>> duka_first_quote(const std::string& symbol,
                                                const std::optional<std::string>& kind,
                                                const std::optional<bool>& crypto,
                                                const std::optional<bool>& stock,
                                                std::chrono::steady_clock::time_point asked_at);

// "duka_first_quote_cancel": stops the first-quote probes asked for so far,
// and no download; answers true.
bool duka_first_quote_cancel();

Result<std::string> duka_default_dir();
Result<DukaCoverage> duka_coverage(const std::string& symbol, const std::string& dest_dir,
                                   const std::string& kind);
Result<DukaScan> duka_scan_dir(const std::string& dest_dir);
uint64_t duka_total_size(const std::string& dest_dir);

}  // namespace lrv::duka
