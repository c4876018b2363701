#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "history/recon_trades.h"
#include "lib/answer_json.h"
#include "lib/result.h"

namespace lrv::history {

// One trade of one component, prepared for the walk.
struct ComponentRecord {
  uint32_t component = 0;
  ReconTrade trade;
};

struct PreparedComponents {
  std::vector<std::string> symbols;
  std::vector<ComponentRecord> records;  // sorted by open time
  size_t component_count = 0;
};

// Estimates per component and symbol; fails with "no components" or "no trades".
Result<PreparedComponents> prepare_components(const std::vector<std::vector<TradeIn>>& components);

struct ComponentSeries {
  std::vector<int64_t> t_ms;
  std::vector<std::vector<double>> series;
  uint64_t bars = 0;
};

// Every floor(n / 40000)-th time (at least every one) and the last, values rounded to cents.
ComponentSeries downsample_components(const std::vector<int64_t>& t_ms,
                                      const std::vector<std::vector<double>>& series, uint64_t bars);

AnswerJson to_answer(const ComponentSeries& result);

// "reconstruct_components": the series from the symbols' M1 history files.
Result<ComponentSeries> reconstruct_components(const std::vector<std::vector<TradeIn>>& components);

// "duka_reconstruct_components_ticks": the series from the cached hour tick files.
Result<ComponentSeries> duka_reconstruct_components_ticks(
    const std::filesystem::path& cache, const std::vector<std::vector<TradeIn>>& components);

}  // namespace lrv::history
