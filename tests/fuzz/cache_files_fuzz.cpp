// The cache's hour tick files and day M1 files: any bytes give records that encode back to the
// bytes they came from, or the reader's error; a doubted slot's file gives no records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duka/cache/cache_files.h"
#include "fuzz_check.h"
#include "oracles/binary_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  // No file at the path: an empty image of the older form is not doubted by its time.
  const bool doubted = lrv::duka::doubted_file("/nonexistent/13.fxtick", data, size, 0);
  FUZZ_HOLDS(lrv::fuzzing::cache_files_breach(bytes, lrv::duka::parse_tick_file(bytes),
                                              lrv::duka::parse_m1_day_file(bytes), doubted));
  return 0;
}
