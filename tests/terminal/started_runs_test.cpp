// A tester run's record read back: a record whose numbers do not fit their kinds is damaged and
// gives no run, whatever else it holds; numbers at the ends of their ranges are read as written.
#include "terminal/started_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

const std::string data_dir = "/nowhere/lrv-test/data";

// The one record file, made by a real record and then written over with `text`.
void write_record(const TempFolder& home, const std::string& text) {
  lrv::StartedRun run;
  run.data_dir = data_dir;
  ASSERT_TRUE(lrv::record_started_run(run).ok());
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    if (entry.path().extension() == ".json") std::ofstream(entry.path(), std::ios::binary) << text;
  }
}

// A record of a run, with the given fields' JSON texts in place of its own.
std::string record(const std::map<std::string, std::string>& given) {
  const std::vector<std::pair<std::string, std::string>> fields = {{"terminal_exe", R"("t.exe")"},
                                                                   {"data_dir", "\"" + data_dir + "\""},
                                                                   {"pid", "7"},
                                                                   {"ticks", "70"},
                                                                   {"owner_pid", "8"},
                                                                   {"owner_ticks", "80"},
                                                                   {"started_at_ms", "1000"},
                                                                   {"config_path", R"("c.ini")"},
                                                                   {"report", R"("r")"},
                                                                   {"log_sizes", R"({"a.log":12})"}};
  std::string text;
  for (const auto& [key, value] : fields) {
    auto it = given.find(key);
    text += (text.empty() ? "{\"" : ",\"") + key + "\":" + (it == given.end() ? value : it->second);
  }
  return text + "}";
}

TEST(StartedRuns, ANumberOutOfItsRangeIsADamagedRecord) {
  TempFolder home;
  ScopedEnv config{"XDG_CONFIG_HOME", home.path().string()};
  const std::string digits61(61, '9');
  struct Case {
    const char* field;
    std::string value;
  };
  for (const Case& c : {Case{"started_at_ms", digits61}, Case{"started_at_ms", "18446744073709551616"},
                        Case{"started_at_ms", "-1"}, Case{"started_at_ms", "1.5"}, Case{"pid", "2147483648"},
                        Case{"pid", "4294967303"}, Case{"pid", digits61}, Case{"pid", "7.0"},
                        Case{"owner_pid", "4294967304"}, Case{"ticks", digits61}, Case{"ticks", "-70"},
                        Case{"owner_ticks", "1e30"}, Case{"log_sizes", R"({"a.log":)" + digits61 + "}"},
                        Case{"log_sizes", R"({"a.log":-12})"}, Case{"log_sizes", R"({"a.log":"12"})"}}) {
    write_record(home, record({{c.field, c.value}}));
    EXPECT_FALSE(lrv::started_run_of(data_dir).has_value()) << c.field << " " << c.value;
    EXPECT_TRUE(lrv::started_runs().empty()) << c.field << " " << c.value;
  }
}

TEST(StartedRuns, NumbersAtTheEndsOfTheirRangesAreReadAsWritten) {
  TempFolder home;
  ScopedEnv config{"XDG_CONFIG_HOME", home.path().string()};
  const std::string max64 = "18446744073709551615";
  write_record(home, record({{"pid", "2147483647"}, {"ticks", max64}, {"started_at_ms", max64}}));
  const auto run = lrv::started_run_of(data_dir);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->pid, 2147483647);
  EXPECT_EQ(run->ticks, 18446744073709551615ull);
  EXPECT_EQ(run->owner_pid, 8);
  EXPECT_EQ(run->owner_ticks, 80u);
  EXPECT_EQ(run->started_at_ms, 18446744073709551615ull);
  EXPECT_EQ(run->terminal_exe, "t.exe");
  EXPECT_EQ(run->config_path, "c.ini");
  EXPECT_EQ(run->report, "r");
  EXPECT_EQ(run->log_sizes, (std::map<std::string, std::uint64_t>{{"a.log", 12}}));
}

}  // namespace
