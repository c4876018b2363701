#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/arg_records.h"
#include "tests/support/temp_folder.h"

namespace lrv::history::testing {

using lrv::testing::TempFolder;

// Points APPDATA at a temporary folder holding the terminals' common folder, and the configuration
// home (the program's own folder) at another, while it lives.
class CommonFolder {
 public:
  explicit CommonFolder(bool create_common = true);
  ~CommonFolder();
  CommonFolder(const CommonFolder&) = delete;
  CommonFolder& operator=(const CommonFolder&) = delete;
  std::filesystem::path files() const;   // .../Common/Files
  std::filesystem::path lrv() const;     // .../Common/Files/LRV
  std::filesystem::path own_m1() const;  // the program's folder of files built from the cache
  const std::filesystem::path& appdata() const { return dir_.path(); }

 private:
  TempFolder dir_;
  TempFolder config_;
  std::optional<std::string> saved_;
  std::optional<std::string> saved_config_;
};

struct Bar {
  int64_t t_s;
  double open, high, low, close;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

// An M1 history file in the LRV folder: the meta line and the bars.
void write_m1_csv(const CommonFolder& common, const std::string& symbol, const std::vector<Bar>& bars,
                  std::optional<std::pair<int64_t, int64_t>> meta = std::nullopt);

// Bars at every minute from t_s, all four prices equal to the listed closes.
std::vector<Bar> flat_bars(int64_t t_s, const std::vector<double>& closes);

TradeIn trade(const std::string& symbol, double dir, double volume, int64_t open_ms, double open_price,
              int64_t close_ms, double close_price, double pl);

// One hour tick file of the cache with (ms within the hour, bid) ticks; ask = bid + 0.0001.
void write_ticks(const std::filesystem::path& cache, const std::string& symbol, int64_t hour_start_s,
                 const std::vector<std::pair<uint32_t, double>>& ticks);

// One day M1 file of the cache with (ms within the day, open, high, low, close) bars.
struct DayBar {
  uint32_t ms;
  double open, high, low, close;
};
void write_day_bars(const std::filesystem::path& cache, const std::string& symbol, int64_t day_start_s,
                    const std::vector<DayBar>& bars);

// Unix milliseconds of a UTC date and time.
int64_t utc_ms(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// New York's wall clock at a UTC time (summer time from the second Sunday of March to the first
// Sunday of November, 02:00 local), worked out with the standard calendar.
struct Wall {
  std::chrono::weekday weekday;
  unsigned month, day;
  int64_t minute;  // of the day
};
Wall new_york_wall(int64_t t_ms);

// Whether the market is open at a UTC time, told from New York's wall clock (Sunday 17:00 to
// Friday 17:00; summer time from the second Sunday of March to the first Sunday of November, 02:00
// local), worked out with the standard calendar for the tests' own count.
bool market_open_at(int64_t t_ms);

}  // namespace lrv::history::testing
