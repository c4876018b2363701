// The .set files and the tester's ini files (their [TesterInputs] section), read as the tester writes
// them (UTF-16LE with its mark, else UTF-8): any bytes give rows of UTF-8 text of the known kinds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "tester/set_text.h"

namespace {

void check_rows(const std::vector<lrv::tester::EaParam>& rows) {
  for (const auto& row : rows) {
    FUZZ_CHECK(lrv::is_utf8(row.name) && lrv::is_utf8(row.value));
    FUZZ_CHECK(row.kind == "param" || row.kind == "group");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = lrv::decode_text_auto(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  check_rows(lrv::tester::parse_set_text(*text));
  check_rows(lrv::tester::parse_set_text(*text, "TesterInputs"));
  return 0;
}
