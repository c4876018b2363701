// The history-import script's stage file: any bytes give trimmed UTF-8 text that is not empty, or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "oracles/import_status_oracle.h"
#include "tester/import_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_HOLDS(lrv::fuzzing::import_stage_breach(
      lrv::tester::import_stage_of(std::string_view(reinterpret_cast<const char*>(data), size))));
  return 0;
}
