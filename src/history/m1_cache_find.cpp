#include "history/m1_cache_find.h"

#include <algorithm>

#include "duka/calendar/feed_span.h"
#include "duka/symbol_check.h"
#include "history/m1_csv.h"
#include "history/m1_csv_paths.h"
#include "history/m1_export.h"
#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "terminal/common_folder.h"

namespace lrv::history {

namespace {

constexpr int64_t tolerance_ms = 259'200'000;
constexpr int64_t bar_ms = 60'000;
// Open time a file may lack at an end: minutes without ticks and a broker's session edges (the
// calendar knows weeks, not sessions), never an afternoon.
constexpr int64_t quiet_open_ms = 3'600'000;
// Times within some 35,000 years of 1970, where the calendar's week bounds are numbers.
constexpr int64_t furthest_ms = int64_t{1} << 50;
constexpr size_t tail_bytes = 65'536;
constexpr size_t utf8_bom_size = 3;

std::optional<int64_t> seconds_field_ms(const std::vector<std::string_view>& fields, size_t i) {
  if (i >= fields.size()) return std::nullopt;
  auto seconds = parse_decimal_i64(fields[i]);
  int64_t ms;
  if (!seconds || __builtin_mul_overflow(*seconds, int64_t{1000}, &ms)) return std::nullopt;
  return ms;
}

// Whether a file may lack [from_ms, to_ms): within three days, and the instrument's week open for
// less than quiet_open_ms of it before now (later bars cannot exist yet).
bool may_lack(duka::TradingWeek week, __int128 from_ms, __int128 to_ms, int64_t now_ms) {
  if (to_ms <= from_ms) return true;
  if (to_ms - from_ms > tolerance_ms) return false;
  const auto clamp = [](__int128 t) {
    return static_cast<int64_t>(std::clamp<__int128>(t, -furthest_ms, furthest_ms));
  };
  return duka::open_ms_within(week, clamp(from_ms), std::min(clamp(to_ms), now_ms)) < quiet_open_ms;
}

}  // namespace

std::optional<M1FileSpan> read_m1_meta(const std::filesystem::path& path) {
  const auto read = read_file_head(path.string(), utf8_bom_size + m1_csv_line_bound + 1, Links::refuse);
  if (!read) return std::nullopt;
  // A leading byte-order mark is no part of the meta line.
  const std::string_view head = without_utf8_bom(*read);
  const size_t lf = head.find('\n');
  // A first line past the bound is no meta line, however it goes on.
  if ((lf == std::string::npos ? head.size() : lf) > m1_csv_line_bound) return std::nullopt;
  const std::string_view line = head.substr(0, lf == std::string::npos ? lf : lf + 1);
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
  const auto read = read_file_tail(path.string(), 0, tail_bytes, Links::refuse);
  if (!read) return std::nullopt;
  const std::string& tail = read->bytes;
  std::string_view text = tail;
  // A tail that starts inside a line begins after its first LF.
  if (read->cut) {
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

bool m1_cache_find(const std::vector<std::string>& symbols, int64_t from_ms, int64_t to_ms,
                   const std::optional<std::string>& terminal_exe, std::optional<duka::TradingWeek> week) {
  if (symbols.empty()) return false;
  // An instrument whose week is not known may trade at any hour: a gap then counts on every day.
  const duka::TradingWeek counted = week.value_or(duka::TradingWeek::every_day);
  const int64_t now_ms = duka::system_now_unix() * 1000;
  auto dir = common_lrv_dir_for(terminal_exe);
  if (!dir.ok()) return false;
  // A file an export may have cut short covers nothing, whatever its meta line says.
  auto unfinished = unfinished_m1_symbols(dir.value().string());
  for (const std::string& symbol : symbols) {
    if (duka::check_feed_symbol(symbol)) return false;
    if (std::find(unfinished.begin(), unfinished.end(), symbol) != unfinished.end()) return false;
    auto path = dir.value() / m1_csv_name(symbol);
    auto span = read_m1_meta(path);
    if (!span) return false;
    // A file without bars, or cut short, holds less than its meta line says.
    auto last_bar = last_m1_bar_ms(path);
    if (!last_bar) return false;
    // The last bar holds the minute from its time on.
    const __int128 file_end = __int128{std::min(span->to_ms, *last_bar)} + bar_ms;
    if (!may_lack(counted, from_ms, span->from_ms, now_ms) || !may_lack(counted, file_end, to_ms, now_ms)) {
      return false;
    }
  }
  return true;
}

Result<bool> m1_cache_find_answer(const std::vector<std::string>& symbols, int64_t from_ms, int64_t to_ms,
                                  const std::optional<std::string>& terminal_exe,
                                  const std::optional<bool>& crypto, const std::optional<bool>& stock) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  std::optional<duka::TradingWeek> week;
  if (crypto.value_or(false))
    week = duka::TradingWeek::every_day;
  else if (stock.value_or(false))
    week = duka::TradingWeek::us_stock;
  else if (crypto)
    week = duka::TradingWeek::market;
  return m1_cache_find(symbols, from_ms, to_ms, terminal_exe, week);
}

}  // namespace lrv::history
