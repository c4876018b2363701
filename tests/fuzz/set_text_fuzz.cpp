// The .set files and the tester's ini files (their [TesterInputs] section), read as the tester writes
// them (UTF-16LE with its mark, else UTF-8): any bytes give named rows of UTF-8 text of the known kinds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/text_files.h"
#include "oracles/text_readers_oracle.h"
#include "tester/set_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = lrv::decode_text_auto(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  FUZZ_HOLDS(lrv::fuzzing::set_text_breach(*text, lrv::tester::parse_set_text(*text)));
  FUZZ_HOLDS(lrv::fuzzing::set_text_breach(*text, lrv::tester::parse_set_text(*text, "TesterInputs")));
  return 0;
}
