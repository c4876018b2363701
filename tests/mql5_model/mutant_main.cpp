// A changed copy of a script, compiled with the scenarios: "mutant SCRIPT [NAME...]" runs each of the
// script's scenarios (only those named, when names are given) and, for each that fails, prints
// "failed NAME" and its failures; it exits 1 when any failed.
#include <iostream>
#include <set>
#include <string>

#include "tests/mql5_model/scenario_support.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::set<std::string> named(argv + 2, argv + argc);
  int status = 0;
  for (const auto& scenario : lrv::mql5::testing::all_scenarios()) {
    if (scenario.script != argv[1] || (!named.empty() && !named.contains(scenario.name))) continue;
    std::string failures = scenario.run();
    if (failures.empty()) continue;
    std::cout << "failed " << scenario.name << "\n" << failures << std::flush;
    status = 1;
  }
  return status;
}
