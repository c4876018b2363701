#include "history/m1_csv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "duka/text_checks.h"
#include "lib/text_files.h"
#include "platform/io_error.h"

namespace lrv::history {

M1CsvReader::M1CsvReader(M1CsvReader&& other) noexcept
    : current(other.current),
      fd(std::exchange(other.fd, -1)),
      buffer(std::move(other.buffer)),
      begin(other.begin),
      end(other.end),
      at_eof(other.at_eof),
      done(other.done),
      overlong(other.overlong),
      path(std::move(other.path)) {}

M1CsvReader& M1CsvReader::operator=(M1CsvReader&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    current = other.current;
    fd = std::exchange(other.fd, -1);
    buffer = std::move(other.buffer);
    begin = other.begin;
    end = other.end;
    at_eof = other.at_eof;
    done = other.done;
    overlong = other.overlong;
    path = std::move(other.path);
  }
  return *this;
}

M1CsvReader::~M1CsvReader() {
  if (fd >= 0) ::close(fd);
}

namespace {

// Fills `line` with the next line including its LF; false at the end, at a read error or at a line
// longer than the bound (overlong set).
bool next_line(M1CsvReader& r, std::string_view& line) {
  char* buf = r.buffer.get();
  for (;;) {
    const void* lf = r.begin < r.end ? std::memchr(buf + r.begin, '\n', r.end - r.begin) : nullptr;
    const size_t stop = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - buf + 1) : r.end;
    if (stop - r.begin > m1_csv_line_bound) {
      r.overlong = true;
      return false;
    }
    if (lf != nullptr || (r.at_eof && r.begin < r.end)) {
      line = std::string_view(buf + r.begin, stop - r.begin);
      r.begin = stop;
      return true;
    }
    if (r.at_eof) return false;
    if (r.begin > 0) {
      std::memmove(buf, buf + r.begin, r.end - r.begin);
      r.end -= r.begin;
      r.begin = 0;
    }
    ssize_t n;
    do {
      n = ::read(r.fd, buf + r.end, m1_csv_buffer_size - r.end);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    if (n == 0) {
      r.at_eof = true;
    } else {
      r.end += static_cast<size_t>(n);
    }
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits off the text before the next ';' (or the rest); false when nothing is left.
bool take_field(std::string_view& rest, bool& more, std::string_view& field) {
  if (!more) return false;
  size_t semi = rest.find(';');
  if (semi == std::string_view::npos) {
    field = rest;
    more = false;
  } else {
    field = rest.substr(0, semi);
    rest.remove_prefix(semi + 1);
  }
  return true;
}

void append_price(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 8);
  out.append(buf, res.ptr);
}

void append_int(std::string& out, int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

std::optional<int64_t> parse_decimal_i64(std::string_view text) {
  size_t digits_at = 0;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-') {
    digits_at = 1;
  }
  if (text.size() <= digits_at || !is_digit(text[digits_at])) return std::nullopt;
  int64_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty() || text.back() == ')') return std::nullopt;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool line_is_utf8(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) return duka::valid_utf8(line);
  }
  for (; p < end; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return duka::valid_utf8(line);
  }
  return true;
}

std::optional<M1CsvRow> parse_m1_row(std::string_view line) {
  std::string_view rest = line;
  bool more = true;
  std::string_view field;
  take_field(rest, more, field);
  auto seconds = parse_decimal_i64(field);
  if (!seconds) return std::nullopt;
  M1CsvRow row;
  if (__builtin_mul_overflow(*seconds, int64_t{1000}, &row.t_ms)) return std::nullopt;
  std::string_view open, high, low, close;
  if (!take_field(rest, more, open) || !take_field(rest, more, high) || !take_field(rest, more, low) ||
      !take_field(rest, more, close)) {
    return std::nullopt;
  }
  auto h = parse_decimal_f64(high);
  auto l = parse_decimal_f64(low);
  auto c = parse_decimal_f64(close);
  // A price that cannot be read drops the bar rather than valuing trades at 0.
  if (!h || !l || !c) return std::nullopt;
  row.high = *h;
  row.low = *l;
  row.close = *c;
  return row;
}

void parse_m1_csv(M1CsvReader& reader) {
  reader.current.reset();
  std::string_view line;
  while (!reader.done) {
    if (!next_line(reader, line) || !line_is_utf8(line)) {
      reader.done = true;
      return;
    }
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto row = parse_m1_row(line)) {
      reader.current = *row;
      return;
    }
  }
}

bool read_m1_csv(const std::filesystem::path& path, M1CsvReader& reader, std::string& error) {
  std::uint64_t size = 0;
  const int fd = open_regular_file(path.string(), Links::refuse, size);
  if (fd < 0) {
    const std::string os_text = errno == 0 ? "not a regular file" : platform::last_io_error_text();
    error = "CSV not found (" + path.string() + "): " + os_text;
    return false;
  }
  reader = M1CsvReader{};
  reader.fd = fd;
  reader.path = path.string();
  reader.buffer = std::make_unique<char[]>(m1_csv_buffer_size);
  parse_m1_csv(reader);
  if (reader.overlong) {
    error = "CSV line too long (" + reader.path + ")";
    return false;
  }
  return true;
}

std::optional<std::string> overlong_line(const std::vector<M1CsvReader>& readers) {
  for (const M1CsvReader& r : readers)
    if (r.overlong) return "CSV line too long (" + r.path + ")";
  return std::nullopt;
}

std::string m1_csv_name(std::string_view symbol) {
  std::string name = "lrv_m1_";
  name += symbol;
  name += ".csv";
  return name;
}

void append_m1_meta_line(std::string& out, std::string_view symbol, int64_t from_s, int64_t to_s) {
  out += "meta;";
  out += symbol;
  out += ';';
  append_int(out, from_s);
  out += ';';
  append_int(out, to_s);
  out += '\n';
}

void append_m1_bar_line(std::string& out, int64_t t_s, double open, double high, double low, double close) {
  append_int(out, t_s);
  for (double price : {open, high, low, close}) {
    out += ';';
    append_price(out, price);
  }
  out += '\n';
}

}  // namespace lrv::history
