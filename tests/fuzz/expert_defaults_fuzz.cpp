// The input defaults of an expert's .mq5 source: any source gives named inputs, each name found in
// the source, no more of them than it says "input", and each value no longer than the source and
// whole, as its line writes it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "oracles/text_readers_oracle.h"
#include "oracles/values_oracle.h"
#include "tester/expert_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  const auto defaults = lrv::tester::source_input_defaults(source);
  FUZZ_HOLDS(lrv::fuzzing::expert_defaults_breach(source, defaults));
  FUZZ_HOLDS(lrv::fuzzing::expert_defaults_values_breach(source, defaults));
  return 0;
}
