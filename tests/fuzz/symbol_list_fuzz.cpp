// The broker symbol list file: any bytes give a list of UTF-8 names, no more of them than lines,
// each symbol the name, path and Market Watch mark of its own line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "oracles/text_readers_oracle.h"
#include "oracles/values_oracle.h"
#include "symbols/symbol_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto list = lrv::symbols::parse_symbol_list(bytes);
  FUZZ_HOLDS(lrv::fuzzing::symbol_list_breach(bytes, list));
  FUZZ_HOLDS(lrv::fuzzing::symbol_list_values_breach(bytes, list));
  return 0;
}
