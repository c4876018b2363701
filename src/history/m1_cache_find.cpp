#include "history/m1_cache_find.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "duka/symbol_check.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "lib/text_codec.h"

namespace lrv::history {

namespace {

constexpr int64_t tolerance_ms = 259'200'000;
constexpr size_t first_line_chunk = 8192;
constexpr off_t tail_bytes = 65'536;

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

ssize_t read_some(int fd, char* buf, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

std::optional<int64_t> seconds_field_ms(const std::vector<std::string_view>& fields, size_t i) {
  if (i >= fields.size()) return std::nullopt;
  auto seconds = parse_decimal_i64(fields[i]);
  int64_t ms;
  if (!seconds || __builtin_mul_overflow(*seconds, int64_t{1000}, &ms)) return std::nullopt;
  return ms;
}

}  // namespace

std::optional<M1FileSpan> read_m1_meta(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  std::string line;
  char buf[first_line_chunk];
  for (;;) {
    ssize_t n = read_some(file.fd, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    size_t lf = chunk.find('\n');
    line.append(chunk.substr(0, lf == std::string_view::npos ? chunk.size() : lf + 1));
    if (lf != std::string_view::npos) break;
  }
  if (!line_is_utf8(line)) return std::nullopt;
  std::string trimmed = trim_white_space(line);
  std::vector<std::string_view> fields;
  std::string_view rest = trimmed;
  for (;;) {
    size_t semi = rest.find(';');
    fields.push_back(rest.substr(0, semi));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  if (fields[0] != "meta") return std::nullopt;
  return M1FileSpan{seconds_field_ms(fields, 2).value_or(-1000), seconds_field_ms(fields, 3).value_or(0)};
}

std::optional<int64_t> last_m1_bar_ms(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) return std::nullopt;
  off_t start = std::max<off_t>(0, st.st_size - tail_bytes);
  std::string tail(static_cast<size_t>(st.st_size - start), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n;
    do {
      n = ::pread(file.fd, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  std::string_view text = tail;
  // A tail that starts inside a line begins after its first LF.
  if (start > 0) {
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) return std::nullopt;
    text.remove_prefix(lf + 1);
  }
  while (!text.empty()) {
    if (text.back() == '\n') text.remove_suffix(1);
    size_t lf = text.rfind('\n');
    std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(0, lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line_is_utf8(line)) continue;
    if (auto row = parse_m1_row(line)) return row->t_ms;
  }
  return std::nullopt;
}

bool m1_cache_find(const std::vector<std::string>& symbols, int64_t from_ms, int64_t to_ms) {
  if (symbols.empty()) return false;
  for (const std::string& symbol : symbols) {
    if (duka::check_feed_symbol(symbol)) return false;
    auto path = m1_csv_path(symbol);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) return false;
    auto span = read_m1_meta(*path);
    if (!span) return false;
    // A file without bars, or cut short, holds less than its meta line says.
    auto last_bar = last_m1_bar_ms(*path);
    if (!last_bar) return false;
    __int128 file_to = std::min(span->to_ms, *last_bar);
    if (!(span->from_ms <= __int128{from_ms} + tolerance_ms && file_to >= __int128{to_ms} - tolerance_ms)) {
      return false;
    }
  }
  return true;
}

}  // namespace lrv::history
