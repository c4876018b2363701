// A changed copy of a script, compiled with the scenarios: "mutant SCRIPT" runs the script's
// scenarios and exits 1 at the first that fails, naming it.
#include <iostream>

#include "tests/mql5_model/scenario_support.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const auto& scenario : lrv::mql5::testing::all_scenarios()) {
    if (scenario.script != argv[1]) continue;
    std::string failures = scenario.run();
    if (failures.empty()) continue;
    std::cout << scenario.name << ":\n" << failures;
    return 1;
  }
  return 0;
}
