#pragma once

#include <cstdint>
#include <vector>

namespace lrv::history {

// A trade's life [open_ms, close_ms).
struct TradeSpan {
  int64_t open_ms;
  int64_t close_ms;
};

// Whole weekday minutes covered by the merged spans, UTC days, Saturday and Sunday left out.
int64_t expected_bar_count(std::vector<TradeSpan> spans);

}  // namespace lrv::history
