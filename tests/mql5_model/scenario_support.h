#pragma once

// Runs of the scripts on model terminals, each checked: the scenarios every script must pass.
// A scenario answers its failures as text (empty when it passes), so the tests and the runs of
// changed copies of a script (mutant_main.cpp) share them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/mql5_model/model_terminal.h"

namespace lrv::mql5::testing {

struct Scenario {
  std::string script;  // export_history, export_symbols or import_history
  std::string name;
  std::function<std::string()> run;
};

std::vector<Scenario> export_history_scenarios();
std::vector<Scenario> export_symbols_scenarios();
std::vector<Scenario> import_history_scenarios();
std::vector<Scenario> all_scenarios();

// A terminal on folders of its own (removed with it): the common folder and the sandbox. Its runs
// are bounded by the model's clock and calls, and far more loosely in real time.
struct ModelRun {
  ModelRun();
  ~ModelRun();
  ModelRun(const ModelRun&) = delete;
  ModelRun& operator=(const ModelRun&) = delete;

  std::filesystem::path common() const { return state.common_dir; }
  std::string read(const std::string& common_name) const;  // "" when missing
  bool exists(const std::string& common_name) const;
  void write(const std::string& common_name, const std::string& bytes) const;
  RunEnd run(void (*entry)()) { return run_script(state, entry); }

  std::filesystem::path root;
  Terminal state;
};

// Collects the failed expectations of one scenario.
struct Checks {
  void expect(bool ok, const std::string& what);
  void equal(const std::string& got, const std::string& want, const std::string& what);
  void equal(long long got, long long want, const std::string& what);
  std::string failures;
};

// The done file came into place once, last: every other result of the run was in place before it.
void done_placed_last(const Terminal& state, const std::string& done_name, Checks& c);

// Prices have five digits, as the symbols' own.
MqlRates bar(datetime time, double price = 1.08765);
MqlTick tick(mql_long time_msc, double price = 1.23457);
std::string utf8(const std::filesystem::path& path);

}  // namespace lrv::mql5::testing
