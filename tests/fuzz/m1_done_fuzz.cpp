// The M1 export script's done file: any bytes give a status with a UTF-8 message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "history/m1_export.h"
#include "oracles/text_readers_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_HOLDS(lrv::fuzzing::m1_done_breach(
      lrv::history::m1_export_result(std::string_view(reinterpret_cast<const char*>(data), size))));
  return 0;
}
