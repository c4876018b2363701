// The broker dump: any bytes give at most 8 distinct names of 2 to 24 ASCII characters that begin
// with two letters, and the dump of a folder holding them as symbol files answers text and writes
// nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.h"
#include "oracles/files_oracle.h"
#include "symbols/broker_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto names = lrv::symbols::scan_symbol_names(bytes);
  static const std::filesystem::path data_dir = lrv::fuzzing::run_folder("broker-dump");
  lrv::fuzzing::write_input(data_dir / "bases" / "Demo-Server" / "Symbols" / "symbols-demo.dat", data, size);
  lrv::fuzzing::write_input(data_dir / "bases" / "Demo-Server" / "tickers.dat", data, size);
  const auto before = lrv::fuzzing::files_below(data_dir);
  const std::string dump = lrv::symbols::debug_broker_symbols(data_dir.string(), "Demo-Server");
  FUZZ_HOLDS(
      lrv::fuzzing::broker_dump_breach(bytes, names, dump, before, lrv::fuzzing::files_below(data_dir)));
  return 0;
}
