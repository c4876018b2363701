// The broker dump: any bytes give at most 8 distinct names of 2 to 24 ASCII characters that begin
// with two letters, and the dump of a folder holding them as symbol files answers text and writes
// nothing.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz_files.h"
#include "symbols/broker_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto names = lrv::symbols::scan_symbol_names(bytes);
  FUZZ_CHECK(names.size() <= 8);
  FUZZ_CHECK(std::set(names.begin(), names.end()).size() == names.size());
  for (const auto& name : names) {
    FUZZ_CHECK(name.size() >= 2 && name.size() <= 24 && bytes.find(name + '\0') != std::string_view::npos);
    FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(name[0])) &&
               std::isalpha(static_cast<unsigned char>(name[1])));
    FUZZ_CHECK(std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\0'; }));
  }
  static const std::filesystem::path data_dir = lrv::fuzzing::run_folder("broker-dump");
  lrv::fuzzing::write_input(data_dir / "bases" / "Demo-Server" / "Symbols" / "symbols-demo.dat", data, size);
  lrv::fuzzing::write_input(data_dir / "bases" / "Demo-Server" / "tickers.dat", data, size);
  const auto before = lrv::fuzzing::files_below(data_dir);
  const std::string dump = lrv::symbols::debug_broker_symbols(data_dir.string(), "Demo-Server");
  FUZZ_CHECK(!dump.empty());
  FUZZ_CHECK(lrv::fuzzing::files_below(data_dir) == before);
  return 0;
}
