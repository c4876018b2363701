// The history-import script's done file: any bytes are some run's result, the run its first line
// names alone, and that result gives a status whose message is trimmed UTF-8, ok only when it says
// "OK" first and reports no failed batch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "done_file_runs.h"
#include "fuzz_check.h"
#include "oracles/import_status_oracle.h"
#include "tester/import_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_HOLDS(lrv::fuzzing::import_done_breach(lrv::tester::import_status_of(checked_run_result(bytes))));
  return 0;
}
