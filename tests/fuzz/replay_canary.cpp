// A reader with a fault: it reads the byte after its input. Its replay must be stopped by ASan.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile uint8_t past_end = data[size];
  return past_end == 0 ? 0 : 1;
}
