// The input defaults of an expert's .mq5 source: any source gives named inputs, each name found in
// the source, no more of them than it says "input", and each value no longer than the source.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "tester/expert_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  std::size_t inputs = 0;
  for (std::size_t at = source.find("input"); at != std::string_view::npos; at = source.find("input", at + 1))
    ++inputs;
  const auto defaults = lrv::tester::source_input_defaults(source);
  FUZZ_CHECK(defaults.size() <= inputs);
  for (const auto& p : defaults) {
    FUZZ_CHECK(!p.name.empty() && source.find(p.name) != std::string_view::npos);
    FUZZ_CHECK(p.value.size() <= size);
  }
  return 0;
}
