#include "duka/cache/csv_lines.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "duka/calendar/calendar.h"

namespace lrv::duka {

namespace {

constexpr int64_t day_ms = 86400000;

// The decimal digits of a value, zero-padded to at least `width` characters, a minus sign counting
// towards the width.
void append_padded(std::string& out, int64_t value, int width) {
  char digits[20];
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
  const int length = static_cast<int>(r.ptr - digits);
  if (value < 0) {
    out += '-';
    --width;
  }
  if (length < width) out.append(static_cast<size_t>(width - length), '0');
  out.append(digits, r.ptr);
}

// "YYYY.MM.DD HH:MM" of a time in milliseconds, and the milliseconds of its
// minute.
int64_t append_minute(std::string& out, int64_t ms) {
  const int64_t days = floor_div(ms, day_ms);
  const int64_t in_day = ms - days * day_ms;
  const CivilDate date = civil_from_days(days);
  append_padded(out, date.year, 4);
  out += '.';
  append_padded(out, date.month, 2);
  out += '.';
  append_padded(out, date.day, 2);
  out += ' ';
  append_padded(out, in_day / 3600000, 2);
  out += ':';
  append_padded(out, in_day / 60000 % 60, 2);
  return in_day % 60000;
}

}  // namespace

void append_fixed(std::string& out, double value, uint32_t digits) {
  // The largest double has 309 integer digits.
  char text[384];
  const auto r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, static_cast<int>(digits));
  out.append(text, r.ptr);
}

int64_t bar_volume(float volume) {
  const double up = std::ceil(static_cast<double>(volume));
  int64_t whole = 0;
  if (std::isnan(up))
    whole = 0;
  else if (up >= 9223372036854775808.0)
    whole = std::numeric_limits<int64_t>::max();
  else if (up < -9223372036854775808.0)
    whole = std::numeric_limits<int64_t>::min();
  else
    whole = static_cast<int64_t>(up);
  return whole < 1 ? 1 : whole;
}

void append_tick_line(std::string& out, int64_t local_ms, const Tick& tick, uint32_t digits) {
  const int64_t in_minute = append_minute(out, local_ms);
  out += ':';
  append_padded(out, in_minute / 1000, 2);
  out += '.';
  append_padded(out, in_minute % 1000, 3);
  out += ',';
  append_fixed(out, tick.bid, digits);
  out += ',';
  append_fixed(out, tick.ask, digits);
  out += ",,";
  append_fixed(out, tick.bid_volume, 2);
  out += '\n';
}

void append_bar_line(std::string& out, int64_t local_ms, const M1Bar& bar, uint32_t digits) {
  append_minute(out, local_ms);
  for (double price : {bar.open, bar.high, bar.low, bar.close}) {
    out += ',';
    append_fixed(out, price, digits);
  }
  out += ',';
  append_padded(out, bar_volume(bar.volume), 1);
  out += '\n';
}

}  // namespace lrv::duka
