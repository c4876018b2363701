// The report text decoder: any bytes give valid UTF-8 text with no blank at either end, or none;
// a single-byte report's letters read in its code page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/report_text.h"
#include "oracles/text_readers_oracle.h"
#include "oracles/values_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto text = lrv::decode_report_text(bytes);
  FUZZ_HOLDS(lrv::fuzzing::report_text_breach(text));
  FUZZ_HOLDS(lrv::fuzzing::report_text_values_breach(bytes, text));
  return 0;
}
