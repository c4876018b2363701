// The feed's .bi5 bodies: any bytes unpack within the bound and decode to records, or give the
// decoder's own error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duka/bi5.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the point, as the instruments' 10^-digits do.
  const double point = data[0] % 2 ? 100000.0 : 1000.0;
  const std::vector<unsigned char> body(data + 1, data + size);
  auto unpacked = lrv::duka::lzma_unpack(body, lrv::duka::max_hour_ticks_size);
  if (!unpacked) {
    FUZZ_CHECK(unpacked.error.starts_with("lzma: "));
    return 0;
  }
  FUZZ_CHECK(unpacked.value->size() <= lrv::duka::max_hour_ticks_size);
  auto ticks = lrv::duka::decode_tick_bi5(*unpacked.value, point);
  FUZZ_CHECK(ticks ? ticks.value->size() * 20 == unpacked.value->size() : !ticks.error.empty());
  auto bars = lrv::duka::decode_candle_bi5(*unpacked.value, point);
  FUZZ_CHECK(bars ? bars.value->size() * 24 <= unpacked.value->size() : !bars.error.empty());
  return 0;
}
