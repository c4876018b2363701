// The history-import script's stage file: any bytes give trimmed UTF-8 text that is not empty, or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/text_codec.h"
#include "tester/import_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stage = lrv::tester::import_stage_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (stage) {
    FUZZ_CHECK(!stage->empty());
    FUZZ_CHECK(lrv::is_utf8(*stage));
    FUZZ_CHECK(lrv::trim_white_space(*stage) == *stage);
  }
  return 0;
}
