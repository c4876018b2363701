#pragma once

#include <cstdint>
#include <vector>

#include "history/recon_trades.h"

namespace lrv::history {

// The times before `first_t` at which a trade opens or closes, ascending, each once: a walk whose
// history starts later steps through them without prices, so the curve starts at the deposit and
// shows each close the history does not reach.
std::vector<int64_t> events_before(const std::vector<ReconTrade>& trades, int64_t first_t);

// A close the walk did not reach: a trade still open when the history ended, or one that never
// opened in it.
struct LateClose {
  int64_t t_ms;  // its close time, or just after the walk's last time when that is later
  uint32_t trade;
  bool was_open;
};

// The late closes of a walk that ended at last_t with `open` as it stood, ascending by time (equal
// times in trade order).
std::vector<LateClose> late_closes(const std::vector<ReconTrade>& trades, const OpenTrades& open,
                                   int64_t last_t);

}  // namespace lrv::history
