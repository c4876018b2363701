// The report text decoder: any bytes give valid UTF-8 text with no blank at either end, or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/report_text.h"
#include "lib/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto text = lrv::decode_report_text(bytes);
  if (text) {
    FUZZ_CHECK(lrv::is_utf8(*text));
    FUZZ_CHECK(lrv::trim_white_space(*text) == *text);
  }
  return 0;
}
