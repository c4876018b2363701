// The report text decoder: any bytes give valid UTF-8 text with no blank at either end, or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/report_text.h"
#include "oracles/text_readers_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_HOLDS(lrv::fuzzing::report_text_breach(
      lrv::decode_report_text(std::string_view(reinterpret_cast<const char*>(data), size))));
  return 0;
}
