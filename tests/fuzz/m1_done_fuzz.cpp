// The M1 export script's done file: any bytes are some run's result, the run its first line names
// alone, and that result gives a status with a UTF-8 message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "history/m1_export.h"
#include "oracles/text_readers_oracle.h"
#include "terminal/exchange_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto named = lrv::run_name(bytes);
  const auto for_any = lrv::own_run_result(bytes, 0);
  const std::uint64_t other = named.value_or(0) == 1 ? 2 : 1;
  FUZZ_HOLDS(lrv::fuzzing::run_result_breach(bytes, named, for_any,
                                             named ? lrv::own_run_result(bytes, *named) : std::nullopt,
                                             lrv::own_run_result(bytes, other)));
  FUZZ_HOLDS(lrv::fuzzing::m1_done_breach(lrv::history::m1_export_result(for_any.value_or(bytes))));
  return 0;
}
