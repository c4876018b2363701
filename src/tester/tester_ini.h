#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_records.h"
#include "lib/result.h"

namespace lrv::tester {

// What one strategy-tester run is asked to do.
struct TesterRun {
  std::string expert;
  std::string symbol;
  std::string period;
  std::uint32_t model = 0;
  std::uint32_t deposit = 0;
  std::uint32_t leverage = 0;
  std::int32_t execution_mode = 0;
  std::string from_date;
  std::string to_date;
  std::string login;
  std::string server;
  std::vector<EaParamIn> params;
};

// The currency of the launcher's deposit.
inline constexpr std::string_view deposit_currency = "USD";

// The text of "lrv_tester.ini": [Tester] (no forward part, no visual mode, the
// deposit in deposit_currency), then [TesterInputs] when a row that
// is not a heading remains, then [Common] when the trimmed login is not empty.
std::string tester_ini_text(const TesterRun& run);

// Refuses a run whose texts would break the ini's lines or whose expert path
// leaves the experts folder.
std::optional<std::string> tester_run_error(const TesterRun& run);

}  // namespace lrv::tester
