#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "duka/cache/cache_files.h"
#include "host/bridge.h"
#include "host/picked_paths.h"
#include "tests/duka/maintenance_fixtures.h"
#include "tests/support/temp_folder.h"

using lrv::duka::testing::counted;
using lrv::duka::testing::file_text;
using lrv::duka::testing::write_raw;
using lrv::host::Answer;
using lrv::testing::TempFolder;
using nlohmann::json;

namespace {

Answer call(const std::string& name, json args) {
  std::optional<Answer> answer;
  lrv::host::CommandCall c{name, std::move(args), false, [&](Answer a) { answer = std::move(a); }};
  EXPECT_TRUE(lrv::dispatch_command(std::move(c))) << name;
  EXPECT_TRUE(answer.has_value()) << name;
  return answer.value_or(lrv::host::failure("no answer"));
}

}  // namespace

TEST(MaintenanceCommands, CheckAnswersBrokenFilesInFieldOrder) {
  TempFolder tmp;
  write_raw(tmp.path() / "EURUSD/2024/02/15/07.fxtick", {1});
  write_raw(tmp.path() / "EURUSD/2024/02/15/08.fxtick", counted(0, 0));
  write_raw(tmp.path() / "EURUSD/2024/02/15/09.fxtick", lrv::duka::encode_doubted_file());
  Answer a = call("duka_check_dir", {{"destDir", tmp.path().string()}, {"onlyFeed", nullptr}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value_text, R"({"broken":[{"feed":"EURUSD","kind":"ticks","unix":1710486000,"removed":true}],)"
                          R"("doubted":[{"feed":"EURUSD","kind":"ticks","unix":1710493200}],"checked":3})");
}

TEST(MaintenanceCommands, ClearReadsOptionalArguments) {
  TempFolder tmp;
  write_raw(tmp.path() / "EURUSD/2024/02/05/07.fxtick", counted(0, 0));
  write_raw(tmp.path() / "EURUSD/2024/02/05_min1.lrv1", counted(0, 0));
  Answer empty_kind =
      call("duka_clear", {{"symbol", "EURUSD"}, {"destDir", tmp.path().string()}, {"kind", ""}});
  ASSERT_TRUE(empty_kind.ok) << empty_kind.error;
  EXPECT_EQ(empty_kind.value_text, "0");
  Answer ranged = call("duka_clear", {{"symbol", "EURUSD"},
                                      {"destDir", tmp.path().string()},
                                      {"fromUnix", 1709596800},
                                      {"toUnix", nullptr},
                                      {"kind", "ticks"}});
  ASSERT_TRUE(ranged.ok) << ranged.error;
  EXPECT_EQ(ranged.value_text, "1");
  Answer whole = call("duka_clear", {{"symbol", "EURUSD"}, {"destDir", tmp.path().string()}});
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.value_text, "1");
  Answer refused = call("duka_clear", {{"symbol", ".."}, {"destDir", tmp.path().string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("invalid symbol"), std::string::npos);
}

TEST(MaintenanceCommands, ClearAllAnswersRemovedFilesAndKeptFolders) {
  TempFolder tmp;
  write_raw(tmp.path() / "EURUSD/2024/02/05/07.fxtick", counted(0, 0));
  write_raw(tmp.path() / "GBPUSD/2024/02/05/07.fxtick", counted(0, 0));
  write_raw(tmp.path() / "GBPUSD/2024/Thumbs.db", {1});
  write_raw(tmp.path() / "Music/song.mp3", {1});
  Answer a = call("duka_clear_all", {{"destDir", tmp.path().string()}});
  ASSERT_TRUE(a.ok) << a.error;
  const json answer = json::parse(a.value_text);
  EXPECT_EQ(answer["removed_files"], 2);
  EXPECT_EQ(answer["kept_files"], 1);
  auto kept = answer["kept_folders"].get<std::vector<std::string>>();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"GBPUSD", "Music"}));
}

TEST(MaintenanceCommands, ExportReadsItsNineArgumentsInOrder) {
  TempFolder tmp;
  ASSERT_FALSE(lrv::duka::write_tick_file(tmp.path() / "EURUSD/2024/06/01/00.fxtick",
                                          {lrv::duka::Tick{1.5, 1.25, 0, 2.0f, 0.0f}}));
  const auto out = tmp.path() / "out.csv";
  json args = {{"symbol", "EURUSD"},
               {"destDir", tmp.path().string()},
               {"outFile", out.string()},
               {"fromUnix", 1719792000},
               {"toUnix", 1719792000},
               {"digits", 2},
               {"kind", "ticks"},
               {"gmtOffset", 2},
               {"dst", "eu"}};
  EXPECT_EQ(call("duka_export_csv", args).error, "path not allowed: " + out.string());
  EXPECT_FALSE(std::filesystem::exists(out));
  lrv::host::remember_picked(out.string());  // as the save dialog does
  Answer a = call("duka_export_csv", args);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value_text, "1");
  EXPECT_EQ(file_text(out), "2024.07.01 03:00:00.000,1.50,1.25,,2.00\n");
  args["digits"] = 18;
  Answer bounded = call("duka_export_csv", args);
  EXPECT_FALSE(bounded.ok);
  EXPECT_EQ(bounded.error, "digits must be between 0 and 17, got 18");
  args["digits"] = -1;
  Answer negative = call("duka_export_csv", args);
  EXPECT_FALSE(negative.ok);
  EXPECT_NE(negative.error.find("invalid args `digits` for command `duka_export_csv`"), std::string::npos);
  args.erase("dst");
  Answer missing = call("duka_export_csv", args);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("`digits`"), std::string::npos) << missing.error;
}
