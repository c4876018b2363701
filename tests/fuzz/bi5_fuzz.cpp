// The feed's .bi5 bodies: any bytes unpack within the bound and decode to records, or give the
// decoder's own error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duka/feed/bi5.h"
#include "fuzz_check.h"
#include "oracles/binary_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the point, as the instruments' 10^-digits do.
  const double point = data[0] % 2 ? 100000.0 : 1000.0;
  const std::vector<unsigned char> body(data + 1, data + size);
  auto unpacked = lrv::duka::lzma_unpack(body, lrv::duka::max_hour_ticks_size);
  lrv::duka::Outcome<std::vector<lrv::duka::Tick>> ticks;
  lrv::duka::Outcome<std::vector<lrv::duka::M1Bar>> bars;
  if (unpacked) {
    ticks = lrv::duka::decode_tick_bi5(*unpacked.value, point);
    bars = lrv::duka::decode_candle_bi5(*unpacked.value, point);
  }
  FUZZ_HOLDS(lrv::fuzzing::bi5_breach(lrv::duka::max_hour_ticks_size, point, unpacked, ticks, bars));
  return 0;
}
