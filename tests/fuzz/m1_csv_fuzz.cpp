// The M1 CSV reader: any file gives rows in their file order, or stops at its end or a bad line; each
// line read by itself gives the row its fields hold, or none.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "history/m1_csv.h"
#include "oracles/files_oracle.h"

namespace {

// The reader takes a path, so each input is written to one file of a folder of the run's own.
const std::filesystem::path& input_file() {
  static const std::filesystem::path path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "lrv-fuzz-m1-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
    return std::filesystem::path(folder) / "EURUSD.csv";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = input_file();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);
  lrv::history::M1CsvReader reader;
  lrv::fuzzing::M1CsvAnswer answer;
  answer.opened = lrv::history::read_m1_csv(path, reader, answer.error);
  // Past one row more than the file has lines the reader is already wrong; the count stops there.
  const std::size_t lines = static_cast<std::size_t>(std::count(data, data + size, '\n')) + 1;
  for (; answer.opened && reader.current && answer.rows.size() <= lines; lrv::history::parse_m1_csv(reader))
    answer.rows.push_back(*reader.current);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string_view line : lrv::fuzzing::m1_rules::lines(bytes))
    answer.line_rows.push_back(lrv::history::parse_m1_row(line));
  FUZZ_HOLDS(lrv::fuzzing::m1_csv_breach(bytes, answer));
  return 0;
}
