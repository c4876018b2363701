// The symbol export as the page reads it: any exported list gives a list or none, with a login
// expected or not, and what the reader keeps of it (the login's copy, the known symbol) stays in
// the common folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "lib/text_codec.h"
#include "symbols/symbols_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path roaming = [] {
    auto folder = lrv::fuzzing::run_folder("symbols-export");
    ::setenv("APPDATA", folder.c_str(), 1);
    return folder;
  }();
  const auto common = roaming / "MetaQuotes" / "Terminal" / "Common" / "Files";
  std::filesystem::remove_all(roaming / "MetaQuotes");
  lrv::fuzzing::write_input(common / "lrv_symbols.csv", data, size);
  const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
  for (const auto& expected : {std::optional<std::string>(), std::optional<std::string>("12345")}) {
    const auto list = lrv::symbols::read_symbols_export(0, expected);
    if (!list) continue;
    FUZZ_CHECK(list->symbols.size() <= lines);
    for (const auto& s : list->symbols) FUZZ_CHECK(lrv::is_utf8(s.name));
  }
  for (const auto& path : lrv::fuzzing::files_below(roaming)) {
    const auto rel = path.lexically_relative(common);
    FUZZ_CHECK(path == common.parent_path() || path == common.parent_path().parent_path() ||
               path == roaming / "MetaQuotes" || (!rel.empty() && *rel.begin() != ".."));
  }
  return 0;
}
