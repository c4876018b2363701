#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::history {

// One bar of an M1 history file; the open column is not kept.
struct M1CsvRow {
  int64_t t_ms = 0;
  double high = 0;
  double low = 0;
  double close = 0;
};

inline constexpr size_t m1_csv_buffer_size = 1 << 20;
// The longest line the reader takes: a bar line is under 100 bytes, a meta line a few dozen more.
inline constexpr size_t m1_csv_line_bound = 4096;

// Streams one M1 history file through a 1 MiB buffer, one row at a time.
struct M1CsvReader {
  std::optional<M1CsvRow> current;
  int fd = -1;
  std::unique_ptr<char[]> buffer;
  size_t begin = 0;
  size_t end = 0;
  bool at_eof = false;
  bool done = false;      // end of file, read error, a line that is not UTF-8 or one too long
  bool overlong = false;  // stopped at a line longer than m1_csv_line_bound
  std::string path;

  M1CsvReader() = default;
  M1CsvReader(M1CsvReader&& other) noexcept;
  M1CsvReader& operator=(M1CsvReader&& other) noexcept;
  M1CsvReader(const M1CsvReader&) = delete;
  M1CsvReader& operator=(const M1CsvReader&) = delete;
  ~M1CsvReader();
};

// Opens the file (a regular file, not through a link, without waiting) and reads its first valid
// row, or answers "CSV not found (path): error", or "CSV line too long (path)" when the reading
// stopped at a line longer than the bound.
bool read_m1_csv(const std::filesystem::path& path, M1CsvReader& reader, std::string& error);

// "CSV line too long (path)" of the first reader that stopped at such a line.
std::optional<std::string> overlong_line(const std::vector<M1CsvReader>& readers);

// Moves the reader to the next valid row; none at the end, at a read error or at a line that is not UTF-8.
void parse_m1_csv(M1CsvReader& reader);

// The earliest bar time at which the readers stand; none when all are at their end.
inline std::optional<int64_t> earliest_bar_time(const std::vector<M1CsvReader>& readers) {
  std::optional<int64_t> t;
  for (const M1CsvReader& r : readers) {
    if (r.current && (!t || r.current->t_ms < *t)) t = r.current->t_ms;
  }
  return t;
}

// The time of the bar the reader stands at; INT64_MAX at its end.
inline int64_t next_bar_t(const M1CsvReader& reader) {
  return reader.current ? reader.current->t_ms : INT64_MAX;
}

// A decimal integer: optional sign, one or more digits, within 64 bits; nothing else.
std::optional<int64_t> parse_decimal_i64(std::string_view text);

// A decimal floating-point number with an optional sign, the whole text.
std::optional<double> parse_decimal_f64(std::string_view text);

// One bar line without its line end; none for a line that is not a bar.
std::optional<M1CsvRow> parse_m1_row(std::string_view line);

// Well-formed UTF-8, with a fast pass over ASCII.
bool line_is_utf8(std::string_view line);

std::string m1_csv_name(std::string_view symbol);

// "meta;symbol;from;to" and LF.
void append_m1_meta_line(std::string& out, std::string_view symbol, int64_t from_s, int64_t to_s);

// "seconds;open;high;low;close" with 8 decimals and LF.
void append_m1_bar_line(std::string& out, int64_t t_s, double open, double high, double low, double close);

}  // namespace lrv::history
