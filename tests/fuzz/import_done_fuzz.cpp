// The history-import script's done file: any bytes give a status whose message is trimmed UTF-8,
// ok only when it says "OK" first and reports no failed batch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "oracles/import_status_oracle.h"
#include "tester/import_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_HOLDS(lrv::fuzzing::import_done_breach(
      lrv::tester::import_status_of(std::string_view(reinterpret_cast<const char*>(data), size))));
  return 0;
}
