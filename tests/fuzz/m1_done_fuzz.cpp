// The M1 export script's done file: any bytes are some run's result, the run its first line names
// alone, and that result gives a status with a UTF-8 message and the bar count it writes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "done_file_runs.h"
#include "fuzz_check.h"
#include "history/m1_export.h"
#include "oracles/text_readers_oracle.h"
#include "oracles/values_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view result = checked_run_result(bytes);
  const auto status = lrv::history::m1_export_result(result);
  FUZZ_HOLDS(lrv::fuzzing::m1_done_breach(status));
  FUZZ_HOLDS(lrv::fuzzing::m1_done_values_breach(result, status));
  return 0;
}
