// The cache's hour tick files and day M1 files: any bytes give records that encode back to the
// bytes they came from, or the reader's error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duka/cache_files.h"
#include "fuzz_check.h"
#include "oracles/binary_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  FUZZ_HOLDS(lrv::fuzzing::cache_files_breach(bytes, lrv::duka::parse_tick_file(bytes),
                                              lrv::duka::parse_m1_day_file(bytes)));
  return 0;
}
