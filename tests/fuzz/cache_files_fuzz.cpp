// The cache's hour tick files and day M1 files: any bytes give records that encode back to the
// bytes they came from, or the reader's error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duka/cache_files.h"
#include "fuzz_check.h"

namespace {

bool starts(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& head) {
  return head.size() <= bytes.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  auto ticks = lrv::duka::parse_tick_file(bytes);
  FUZZ_CHECK(ticks ? starts(bytes, lrv::duka::encode_tick_file(*ticks.value)) : !ticks.error.empty());
  auto bars = lrv::duka::parse_m1_day_file(bytes);
  FUZZ_CHECK(bars ? starts(bytes, lrv::duka::encode_m1_day_file(*bars.value)) : !bars.error.empty());
  return 0;
}
