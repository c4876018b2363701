// The feed's history-start files: any bytes give starts that their own records hold, or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "duka/feed/history_start.h"
#include "fuzz_check.h"
#include "oracles/binary_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  // The name of the file's first block, when it has one, and a name no block has.
  std::string first_name;
  if (bytes.size() >= 2 && bytes.size() - 2 >= bytes[1])
    first_name.assign(reinterpret_cast<const char*>(bytes.data() + 2), bytes[1]);
  std::vector<std::optional<lrv::duka::HistoryStart>> all;
  for (const std::string& name : {first_name, std::string("EURUSD")})
    all.push_back(lrv::duka::read_all_history_starts(bytes, name));
  FUZZ_HOLDS(lrv::fuzzing::history_start_breach(bytes, lrv::duka::read_history_start(bytes), all));
  return 0;
}
