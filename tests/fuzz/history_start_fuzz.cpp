// The feed's history-start files: any bytes give starts that their own records hold, or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duka/history_start.h"
#include "fuzz_check.h"

namespace {

int64_t be_i64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

// Whether some record of the whole file has the period and the start, counted here on its own.
bool holds_record(const std::vector<unsigned char>& bytes, bool ticks, int64_t ms) {
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    const int64_t period = be_i64(bytes.data() + at);
    if (be_i64(bytes.data() + at + 8) != ms) continue;
    if (ticks ? period == 0 || period == -1 : period == 60000) return true;
  }
  return false;
}

bool start_in_range(const std::optional<int64_t>& ms) { return !ms || (*ms >= 0 && *ms <= 4102444800000); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  if (const auto own = lrv::duka::read_history_start(bytes)) {
    FUZZ_CHECK(!bytes.empty() && bytes.size() % 16 == 0);
    FUZZ_CHECK(!own->ticks_ms || holds_record(bytes, true, *own->ticks_ms));
    FUZZ_CHECK(!own->m1_ms || holds_record(bytes, false, *own->m1_ms));
    FUZZ_CHECK(start_in_range(own->ticks_ms) && start_in_range(own->m1_ms));
  }
  // The name of the file's first block, when it has one, and a name no block has.
  std::string first_name;
  if (bytes.size() >= 2 && bytes.size() - 2 >= bytes[1])
    first_name.assign(reinterpret_cast<const char*>(bytes.data() + 2), bytes[1]);
  for (const std::string& name : {first_name, std::string("EURUSD")}) {
    if (const auto all = lrv::duka::read_all_history_starts(bytes, name)) {
      FUZZ_CHECK(bytes.size() >= 10 && bytes[0] == 0);
      FUZZ_CHECK(start_in_range(all->ticks_ms) && start_in_range(all->m1_ms));
    }
  }
  return 0;
}
