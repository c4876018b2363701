// The symbol export as the page reads it: any exported list gives a list or none, with a login
// expected or not, read as any run's or as that of the run its done file names, and what the
// reader keeps of it (the login's copy, the known symbol) stays in the common folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "oracles/files_oracle.h"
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
  const std::string done = "run=7\r\n";
  lrv::fuzzing::write_input(common / "lrv_symbols_done.txt", reinterpret_cast<const uint8_t*>(done.data()),
                            done.size());
  const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
  std::vector<std::optional<lrv::symbols::SymbolList>> lists;
  for (std::uint64_t run : {std::uint64_t{0}, std::uint64_t{7}}) {
    for (const auto& expected : {std::optional<std::string>(), std::optional<std::string>("12345")})
      lists.push_back(lrv::symbols::read_symbols_export(run, expected));
  }
  FUZZ_HOLDS(
      lrv::fuzzing::symbols_export_breach(lines, lists, roaming, common, lrv::fuzzing::files_below(roaming)));
  return 0;
}
