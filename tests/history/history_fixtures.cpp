#include "history_fixtures.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "duka/cache/cache_files.h"
#include "duka/cache/cache_paths.h"
#include "duka/calendar/calendar.h"
#include "duka/calendar/slots.h"
#include "history/m1_csv.h"

namespace lrv::history::testing {

CommonFolder::CommonFolder(bool create_common) {
  if (const char* old = ::getenv("APPDATA")) saved_ = old;
  ::setenv("APPDATA", dir_.path().c_str(), 1);
  if (const char* old = ::getenv("XDG_CONFIG_HOME")) saved_config_ = old;
  ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  if (create_common) std::filesystem::create_directories(files());
}

CommonFolder::~CommonFolder() {
  if (saved_) {
    ::setenv("APPDATA", saved_->c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
  if (saved_config_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

std::filesystem::path CommonFolder::files() const {
  return dir_.path() / "MetaQuotes" / "Terminal" / "Common" / "Files";
}

std::filesystem::path CommonFolder::lrv() const { return files() / "LRV"; }

std::filesystem::path CommonFolder::own_m1() const { return config_.path() / "com.lorvane.studio" / "M1"; }

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_m1_csv(const CommonFolder& common, const std::string& symbol, const std::vector<Bar>& bars,
                  std::optional<std::pair<int64_t, int64_t>> meta) {
  std::string text;
  int64_t from = bars.empty() ? 0 : bars.front().t_s;
  int64_t to = bars.empty() ? 0 : bars.back().t_s;
  if (meta) std::tie(from, to) = *meta;
  append_m1_meta_line(text, symbol, from, to);
  for (const Bar& b : bars) append_m1_bar_line(text, b.t_s, b.open, b.high, b.low, b.close);
  write_text(common.lrv() / m1_csv_name(symbol), text);
}

std::vector<Bar> flat_bars(int64_t t_s, const std::vector<double>& closes) {
  std::vector<Bar> bars;
  for (double c : closes) {
    bars.push_back({t_s, c, c, c, c});
    t_s += 60;
  }
  return bars;
}

TradeIn trade(const std::string& symbol, double dir, double volume, int64_t open_ms, double open_price,
              int64_t close_ms, double close_price, double pl) {
  TradeIn t;
  t.symbol = symbol;
  t.dir = dir;
  t.volume = volume;
  t.open_ms = open_ms;
  t.open_price = open_price;
  t.close_ms = close_ms;
  t.close_price = close_price;
  t.pl = pl;
  return t;
}

void write_ticks(const std::filesystem::path& cache, const std::string& symbol, int64_t hour_start_s,
                 const std::vector<std::pair<uint32_t, double>>& ticks) {
  std::vector<duka::Tick> records;
  for (auto [ms, bid] : ticks) records.push_back({bid, bid + 0.0001, ms, 1.0f, 1.0f});
  duka::HourSlot s = duka::hour_slot_at(hour_start_s);
  auto error =
      duka::write_tick_file(duka::tick_file_path(cache, symbol, s.year, s.month, s.day, s.hour), records);
  if (error) throw std::runtime_error(*error);
}

void write_day_bars(const std::filesystem::path& cache, const std::string& symbol, int64_t day_start_s,
                    const std::vector<DayBar>& bars) {
  std::vector<duka::M1Bar> records;
  for (const DayBar& b : bars) records.push_back({b.open, b.high, b.low, b.close, b.ms, 1.0f});
  duka::DaySlot s = duka::day_slot_at(day_start_s);
  auto error =
      duka::write_m1_day_file(duka::m1_day_file_path(cache, symbol, s.year, s.month, s.day), records);
  if (error) throw std::runtime_error(*error);
}

int64_t utc_ms(int year, int month, int day, int hour, int minute, int second) {
  return ((duka::days_from_civil(year, month, day) * 24 + hour) * 60 + minute) * 60'000 + second * 1000;
}

Wall new_york_wall(int64_t t_ms) {
  using namespace std::chrono;
  const sys_seconds t = floor<seconds>(sys_time<milliseconds>(milliseconds(t_ms)));
  const year y = year_month_day(floor<days>(t)).year();
  const sys_seconds summer_from = sys_days(y / March / Sunday[2]) + hours(7);
  const sys_seconds summer_to = sys_days(y / November / Sunday[1]) + hours(6);
  const sys_seconds local = t + (t >= summer_from && t < summer_to ? hours(-4) : hours(-5));
  const sys_days day = floor<days>(local);
  const year_month_day date(day);
  return {weekday(day), unsigned(date.month()), unsigned(date.day()), floor<minutes>(local - day).count()};
}

bool market_open_at(int64_t t_ms) {
  using std::chrono::Friday, std::chrono::Saturday, std::chrono::Sunday;
  const Wall w = new_york_wall(t_ms);
  if (w.weekday == Saturday) return false;
  if (w.weekday == Friday) return w.minute < 17 * 60;
  if (w.weekday == Sunday) return w.minute >= 17 * 60;
  return true;
}

}  // namespace lrv::history::testing
