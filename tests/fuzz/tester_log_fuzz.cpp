// The tester log tail: any log file, read from any offset, gives UTF-8 text or none, and its tail
// is at most 15 of its lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "lib/text_codec.h"
#include "tester/backtest_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path log = lrv::fuzzing::run_folder("tester-log") / "20260101.log";
  lrv::fuzzing::write_input(log, data, size);
  const std::uint64_t from = size == 0 ? 0 : data[0] % (size + 2);
  const auto text = lrv::tester::tester_log_text(log.string(), from);
  if (!text) return 0;
  FUZZ_CHECK(lrv::is_utf8(*text));
  const std::string tail = lrv::tester::tester_log_tail(*text);
  FUZZ_CHECK(tail.size() <= text->size());
  FUZZ_CHECK(std::count(tail.begin(), tail.end(), '\n') <= 14);
  return 0;
}
