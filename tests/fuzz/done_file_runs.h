#pragma once

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "oracles/text_readers_oracle.h"
#include "terminal/exchange_runs.h"

// A script's done file read for the run it names, for any run and for another one, checked against
// the run rules; answers what it gives for any run (the bytes where it gives nothing).
inline std::string_view checked_run_result(std::string_view bytes) {
  const auto named = lrv::run_name(bytes);
  const auto for_any = lrv::own_run_result(bytes, 0);
  const std::uint64_t other = named.value_or(0) == 1 ? 2 : 1;
  FUZZ_HOLDS(lrv::fuzzing::run_result_breach(bytes, named, for_any,
                                             named ? lrv::own_run_result(bytes, *named) : std::nullopt,
                                             lrv::own_run_result(bytes, other)));
  return for_any.value_or(bytes);
}
