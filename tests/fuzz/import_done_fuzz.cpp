// The history-import script's done file: any bytes give a status whose message is trimmed UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/text_codec.h"
#include "tester/import_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto status = lrv::tester::import_status_of(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(lrv::is_utf8(status.message));
  FUZZ_CHECK(lrv::trim_white_space(status.message) == status.message);
  FUZZ_CHECK(!status.ok || status.message.starts_with("OK"));
  return 0;
}
