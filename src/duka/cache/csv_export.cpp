#include "duka/cache/csv_export.h"

#include <algorithm>

#include "duka/cache/cache_paths.h"
#include "duka/cache/csv_lines.h"
#include "duka/cache/year_span.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/dst_rule.h"
#include "duka/calendar/slots.h"
#include "duka/folder_listing.h"
#include "duka/replacing_output.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

constexpr int64_t hour_seconds = 3600;
constexpr int64_t day_seconds = 86400;
// Beyond this, record times in milliseconds would not fit 64 bits.
constexpr int64_t last_exportable_unix = INT64_MAX / 1000 - 2 * day_seconds;

int64_t local_ms(int64_t utc_ms, const CsvExportRequest& r) {
  return utc_ms + gmt_offset_at(floor_div(utc_ms, 1000), r.gmt_offset, r.dst) * 1000;
}

// Writes the lines of one slot file; a missing or unreadable file writes none.
template <class Record, class Read, class Line>
std::optional<std::string> export_slot(ReplacingOutput& out, const std::filesystem::path& path,
                                       int64_t slot_start, const CsvExportRequest& r, uint64_t& lines,
                                       Read read, Line line) {
  if (!is_real_file(path)) return std::nullopt;
  const Outcome<std::vector<Record>> records = read(path);
  if (!records) return std::nullopt;
  std::string text;
  for (const auto& record : *records.value) {
    text.clear();
    line(text, local_ms(slot_start * 1000 + record.ms, r), record, r.digits);
    if (auto error = out.write(text)) return error;
    ++lines;
  }
  return std::nullopt;
}

}  // namespace

Outcome<uint64_t> export_csv(const CsvExportRequest& r) {
  using Answer = Outcome<uint64_t>;
  if (auto bad = check_feed_symbol(r.symbol)) return Answer::fail(*bad);
  if (r.digits > max_csv_digits)
    return Answer::fail("digits must be between 0 and " + std::to_string(max_csv_digits) + ", got " +
                        std::to_string(r.digits));
  ReplacingOutput out;
  if (auto error = out.create(r.out_file)) return Answer::fail(*error);
  uint64_t lines = 0;
  const bool bars = r.kind == "m1";
  const int64_t step = bars ? day_seconds : hour_seconds;
  // Slots outside the years the symbol folder holds have no file.
  if (const auto span = symbol_year_span(r.cache / r.symbol)) {
    const int64_t first = std::max(floor_div(r.from_unix, step), floor_div(span->first, step)) * step;
    const int64_t last = std::min({r.to_unix, span->last, last_exportable_unix});
    for (int64_t start = first; start <= last; start += step) {
      std::optional<std::string> error;
      if (bars) {
        const DaySlot s = day_slot_at(start);
        error = export_slot<M1Bar>(out, m1_day_file_path(r.cache, r.symbol, s.year, s.month, s.day), start, r,
                                   lines, read_m1_day_file, append_bar_line);
      } else {
        const HourSlot s = hour_slot_at(start);
        error = export_slot<Tick>(out, tick_file_path(r.cache, r.symbol, s.year, s.month, s.day, s.hour),
                                  start, r, lines, read_tick_file, append_tick_line);
      }
      if (error) return Answer::fail(*error);
      if (last - start < step) break;
    }
  }
  if (auto error = out.commit()) return Answer::fail(*error);
  return Answer::of(lines);
}

}  // namespace lrv::duka
