#include "tests/mql5_model/scenario_support.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

namespace lrv::mql5::testing {

namespace fs = std::filesystem;

ModelRun::ModelRun() {
  static std::atomic<int> runs{0};
  std::random_device seed;
  root = fs::temp_directory_path() / ("lrv_mql5_" + std::to_string(seed()) + "_" + std::to_string(++runs));
  state.common_dir = root / "Common" / "Files";
  state.sandbox_dir = root / "MQL5" / "Files";
  fs::create_directories(state.common_dir / "LRV");
  fs::create_directories(state.sandbox_dir);
  // every run is bounded by the model itself: an hour on its clock (the longest wait of a script
  // is minutes) and 20 million calls of its functions (a loop that never sleeps; the largest
  // scenario makes under 2 million); the real-time bound, far above any run on a loaded machine,
  // only stops a run that hangs
  state.clock_bound_ms = 3'600'000;
  state.call_bound = 20'000'000;
  state.wall_bound = std::chrono::minutes(5);
}

ModelRun::~ModelRun() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string utf8(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ModelRun::read(const std::string& common_name) const { return utf8(common() / common_name); }

bool ModelRun::exists(const std::string& common_name) const { return fs::exists(common() / common_name); }

void ModelRun::write(const std::string& common_name, const std::string& bytes) const {
  fs::create_directories((common() / common_name).parent_path());
  std::ofstream(common() / common_name, std::ios::binary | std::ios::trunc) << bytes;
}

void Checks::expect(bool ok, const std::string& what) {
  if (!ok) failures += what + "\n";
}

void Checks::equal(const std::string& got, const std::string& want, const std::string& what) {
  expect(got == want, what + ": got \"" + got + "\", want \"" + want + "\"");
}

void Checks::equal(long long got, long long want, const std::string& what) {
  expect(got == want, what + ": got " + std::to_string(got) + ", want " + std::to_string(want));
}

void done_placed_last(const Terminal& state, const std::string& done_name, Checks& c) {
  std::string order;
  for (const std::string& name : state.placed) order += " " + name;
  c.expect(!state.placed.empty() && state.placed.back() == done_name &&
               std::count(state.placed.begin(), state.placed.end(), done_name) == 1,
           done_name + " comes into place once, last; the order:" + order);
}

MqlRates bar(datetime time, double price) { return MqlRates{time, price, price, price, price, 1, 0, 0}; }

MqlTick tick(mql_long time_msc, double price) {
  MqlTick t;
  t.time = time_msc / 1000;
  t.time_msc = time_msc;
  t.bid = t.ask = price;
  t.flags = TICK_FLAG_BID | TICK_FLAG_ASK;
  return t;
}

std::vector<Scenario> all_scenarios() {
  std::vector<Scenario> all;
  for (auto list : {export_history_scenarios(), export_symbols_scenarios(), import_history_scenarios()}) {
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

}  // namespace lrv::mql5::testing
