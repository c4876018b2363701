// The broker symbol list file: any bytes give a list of UTF-8 names, no more of them than lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "lib/text_codec.h"
#include "symbols/symbol_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto list = lrv::symbols::parse_symbol_list(bytes);
  FUZZ_CHECK(list.symbols.size() <=
             static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  for (const auto& s : list.symbols) FUZZ_CHECK(lrv::is_utf8(s.name) && lrv::is_utf8(s.path));
  if (list.server) FUZZ_CHECK(lrv::is_utf8(*list.server));
  if (list.login) FUZZ_CHECK(lrv::is_utf8(*list.login));
  return 0;
}
