// Every fuzz target hands its reader's answer to an oracle that the tests beside this one feed
// wrong answers: a new target without such an oracle fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

TEST(FuzzTargets, EachHandsItsAnswerToATestedOracle) {
  // The targets whose oracles the oracle tests refuse wrong answers of.
  const std::set<std::string> tested = {
      "accounts",        "bi5",           "broker_dump", "cache_files",    "command_args", "data_folder",
      "expert_defaults", "history_start", "http_answer", "import_done",    "import_stage", "m1_csv",
      "m1_done",         "minisign",      "report_text", "semver",         "serve_head",   "set_text",
      "sql_values",      "started_run",   "symbol_list", "symbols_export", "tester_log",   "update_release",
      "url_parts",
  };
  std::set<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator(LRV_FUZZ_DIR)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with("_fuzz.cpp")) continue;
    const std::string name = file.substr(0, file.size() - 9);
    targets.insert(name);
    std::ifstream in(entry.path());
    std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::erase_if(source, [](char c) { return c == ' ' || c == '\n'; });
    EXPECT_NE(source.find("FUZZ_HOLDS(lrv::fuzzing::"), std::string::npos) << name << " checks no oracle";
  }
  EXPECT_EQ(targets, tested);
}
