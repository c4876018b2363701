// The tester log tail: any log file, read from any offset, gives UTF-8 text or none, and its tail
// is its last lines, at most 15 of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "oracles/files_oracle.h"
#include "tester/backtest_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path log = lrv::fuzzing::run_folder("tester-log") / "20260101.log";
  lrv::fuzzing::write_input(log, data, size);
  const std::uint64_t from = size == 0 ? 0 : data[0] % (size + 2);
  const auto text = lrv::tester::tester_log_text(log.string(), from);
  FUZZ_HOLDS(
      lrv::fuzzing::tester_log_breach(text, text ? lrv::tester::tester_log_tail(*text) : std::string()));
  return 0;
}
