#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

inline const ReconTrade& trade_of(const ComponentRecord& record) { return record.trade; }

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

// Keeps, of the points of a walk given one by one, every step-th and the last when its time differs
// from the last one kept, values rounded to cents. The step starts at 1 and doubles (every other
// point kept dropped) whenever 80,000 are kept, so the walk need not be counted first: up to 79,999
// points are kept one to one, more keep between 40,000 and 80,000 (the step a power of two where a
// count first would give floor(n / 40000)).
class ComponentSampler {
 public:
  explicit ComponentSampler(size_t component_count);

  // Whether the point of this index is kept, so that only those are valued.
  bool keeps(uint64_t index) const { return index % every_ == 0; }
  // A kept point.
  void add(int64_t t, const std::vector<double>& values);
  // The last point of the walk, the index-th, kept already or not.
  void finish(uint64_t index, int64_t t, const std::vector<double>& values);

  ComponentSeries out;

 private:
  static constexpr size_t most = 80'000;
  void append(int64_t t, const std::vector<double>& values);

  uint64_t every_ = 1;
};

AnswerJson to_answer(const ComponentSeries& result);

// "reconstruct_components": the series from the symbols' M1 history files: with the cache, those
// built from it (feed_m1_dir), else those in the chosen terminal's common folder. With a server clock
// (files made from the UTC cache) the trades meet the bars at their UTC times and the answer's times
// are the server's again.
Result<ComponentSeries> reconstruct_components(const std::vector<std::vector<TradeIn>>& components,
                                               const std::optional<std::string>& cache = std::nullopt,
                                               const std::optional<std::string>& terminal_exe = std::nullopt,
                                               const std::optional<int32_t>& gmt_offset = std::nullopt,
                                               const std::optional<std::string>& dst = std::nullopt);

// "duka_reconstruct_components_ticks": the series from the cached hour tick files, the server clock
// as for reconstruct_components.
Result<ComponentSeries> duka_reconstruct_components_ticks(
    const std::filesystem::path& cache, const std::vector<std::vector<TradeIn>>& components,
    const std::optional<int32_t>& gmt_offset = std::nullopt,
    const std::optional<std::string>& dst = std::nullopt);

}  // namespace lrv::history
