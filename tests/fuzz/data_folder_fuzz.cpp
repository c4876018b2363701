// A terminal's data folder as discovery reads it: any "origin.txt" gives the folder as a terminal
// (its install folder, if any, as UTF-8 text) and nothing is written in the roaming folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "oracles/files_oracle.h"
#include "terminal/terminal_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path roaming = [] {
    auto folder = lrv::fuzzing::run_folder("data-folder");
    ::setenv("APPDATA", folder.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    ::unsetenv("WINEPREFIX");
    return folder;
  }();
  const auto data_dir = roaming / "MetaQuotes" / "Terminal" / "D0E8209F77C8CF37AD8BF550E51FF075";
  lrv::fuzzing::write_input(data_dir / "origin.txt", data, size);
  const auto before = lrv::fuzzing::files_below(roaming);
  const lrv::discovery::DiscoveryResult found = lrv::discovery::discover_mt5();
  FUZZ_HOLDS(lrv::fuzzing::data_folder_breach(size, data_dir.string(), found, before,
                                              lrv::fuzzing::files_below(roaming)));
  return 0;
}
