// The download queue and inventory commands through the command handler:
// argument order and errors, and the exact answer texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/dispatch.h"
#include "tests/support/temp_folder.h"

using lrv::host::Answer;
using lrv::host::CommandCall;
using lrv::testing::TempFolder;
using nlohmann::json;

namespace {

Answer dispatch(const std::string& name, json args = json::object()) {
  Answer answer;
  int answers = 0;
  const bool handled = lrv::dispatch_command(CommandCall{name, std::move(args), false, [&](Answer a) {
                                                           answer = std::move(a);
                                                           ++answers;
                                                         }});
  EXPECT_TRUE(handled) << name;
  EXPECT_EQ(answers, 1) << name;
  return answer;
}

std::string missing(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}

json enqueue_args() {
  return {{"symbol", "EURUSD"},  {"point", 100000}, {"fromUnix", 1709632800}, {"toUnix", 1709632800},
          {"destDir", "/tmp/x"}, {"threads", 2},    {"kind", "ticks"}};
}

json with(json args, const std::string& key, json value) {
  if (value.is_discarded())
    args.erase(key);
  else
    args[key] = std::move(value);
  return args;
}

const json absent = json(json::value_t::discarded);

}  // namespace

TEST(DukaCommands, ArgumentsAreReadInOrderAndRefusedBeforeTheBody) {
  struct Case {
    const char* command;
    json args;
    std::string key;  // the argument reported
    bool exact_missing;
  };
  const Case cases[] = {
      {"duka_enqueue", json::object(), "symbol", true},
      {"duka_enqueue", with(enqueue_args(), "threads", absent), "threads", true},
      {"duka_enqueue", with(enqueue_args(), "kind", absent), "kind", true},
      {"duka_enqueue", with(enqueue_args(), "point", "1e5"), "point", false},
      {"duka_enqueue", with(enqueue_args(), "fromUnix", 1.5), "fromUnix", false},
      {"duka_enqueue", with(enqueue_args(), "toUnix", 1e9), "toUnix", false},
      {"duka_enqueue", with(enqueue_args(), "threads", -1), "threads", false},
      {"duka_enqueue", with(enqueue_args(), "threads", 4294967296), "threads", false},
      {"duka_enqueue", with(with(enqueue_args(), "symbol", 5), "threads", -1), "symbol", false},
      {"duka_enqueue", with(with(enqueue_args(), "destDir", absent), "DestDir", "/x"), "destDir", true},
      {"duka_remove_job", {{"id", "5"}}, "id", false},
      {"duka_remove_job", {{"id", 5.0}}, "id", false},
      {"duka_remove_job", {{"id", -5}}, "id", false},
      {"duka_resume_job", {{"id", 5}}, "destDir", true},
      {"duka_reorder", {{"id", 1}, {"toIndex", -1}}, "toIndex", false},
      {"duka_reorder", {{"toIndex", 0}}, "id", true},
      {"duka_first_quote", {{"symbol", nullptr}}, "symbol", false},
      {"duka_coverage", {{"symbol", "EURUSD"}, {"destDir", "/x"}}, "kind", true},
      {"duka_scan_dir", json::object(), "destDir", true},
      {"duka_total_size", {{"destDir", 7}}, "destDir", false},
  };
  for (const auto& c : cases) {
    const Answer a = dispatch(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
    const std::string prefix = "invalid args `" + c.key + "` for command `" + c.command + "`: ";
    if (c.exact_missing) {
      EXPECT_EQ(a.error, missing(c.command, c.key)) << c.args.dump();
    } else {
      EXPECT_EQ(a.error.rfind(prefix, 0), 0u) << c.args.dump() << " -> " << a.error;
    }
  }
  EXPECT_EQ(dispatch("duka_progress").value_text, "[]");  // nothing was queued
}

TEST(DukaCommands, EnqueueRefusalsAreTheBodysTexts) {
  EXPECT_EQ(dispatch("duka_enqueue", with(enqueue_args(), "symbol", "   ")).error,
            "symbol and dest_dir required");
  EXPECT_EQ(dispatch("duka_enqueue", with(enqueue_args(), "destDir", "")).error,
            "symbol and dest_dir required");
  EXPECT_EQ(dispatch("duka_enqueue", with(enqueue_args(), "toUnix", 1709632800 - 3600)).error,
            "empty date range");
  EXPECT_EQ(dispatch("duka_enqueue", with(enqueue_args(), "symbol", "EUR/USD")).error,
            "invalid symbol: contains \"/\"");
  EXPECT_EQ(dispatch("duka_first_quote", {{"symbol", ".."}}).error,
            "invalid symbol: \".\" and \"..\" are not names");
  EXPECT_EQ(dispatch("duka_progress").value_text, "[]");
}

TEST(DukaCommands, QueueCommandsOnAnEmptyQueue) {
  const std::pair<const char*, json> cases[] = {
      {"duka_reorder", {{"id", 1}, {"toIndex", 0}}},
      {"duka_resume_job", {{"id", 1}, {"destDir", "/x"}}},
  };
  for (const auto& [name, args] : cases) EXPECT_EQ(dispatch(name, args).value_text, "false") << name;
  EXPECT_EQ(dispatch("duka_remove_job", {{"id", 1}, {"extra", "ignored"}}).value_text, "true");
  EXPECT_EQ(dispatch("duka_clear_finished").value_text, "true");
  EXPECT_EQ(dispatch("duka_cancel").value_text, "true");
}

TEST(DukaCommands, InventoryAnswersInFieldOrder) {
  TempFolder cache;
  std::filesystem::create_directories(cache.path() / "EURUSD/2024/00/05");
  std::ofstream(cache.path() / "EURUSD/2024/00/05/13.fxtick") << std::string(32, 'x');
  std::ofstream(cache.path() / "EURUSD/2024/00/05/14.fxtick") << std::string(4, 'x');
  const std::string dir = cache.path().string();
  EXPECT_EQ(
      dispatch("duka_coverage", {{"symbol", "EURUSD"}, {"destDir", dir}, {"kind", "ticks"}}).value_text,
      R"({"hours_cached":2,"hours_with_data":1,"bytes_on_disk":36,"first_unix":1704459600,"last_unix":1704459600,"unreadable":[],"hours_doubted":0})");
  EXPECT_EQ(
      dispatch("duka_coverage", {{"symbol", "EURUSD"}, {"destDir", dir}, {"kind", "m1"}}).value_text,
      R"({"hours_cached":0,"hours_with_data":0,"bytes_on_disk":0,"first_unix":null,"last_unix":null,"unreadable":[],"hours_doubted":0})");
  EXPECT_EQ(dispatch("duka_scan_dir", {{"destDir", dir}}).value_text,
            R"({"symbols":[{"feed":"EURUSD","tick_files":2,"m1_files":0,"bytes":36}],"total_bytes":36})");
  EXPECT_EQ(dispatch("duka_total_size", {{"destDir", dir}}).value_text, "36");
  EXPECT_EQ(dispatch("duka_total_size", {{"destDir", dir + "/none"}}).value_text, "0");
  const Answer file_year = dispatch(
      "duka_coverage", {{"symbol", "EURUSD/2024/00/05/13.fxtick"}, {"destDir", dir}, {"kind", "ticks"}});
  EXPECT_EQ(file_year.error, "invalid symbol: contains \"/\"");
}

TEST(DukaCommands, DefaultDirUnderHomeDocuments) {
  TempFolder home;
  std::filesystem::create_directories(home.path() / "Documents");
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", home.path().c_str(), 1);
  const Answer a = dispatch("duka_default_dir");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value_text, json((home.path() / "Documents/LorvaneStudio/DukascopyData").string()).dump());
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Documents/LorvaneStudio/DukascopyData"));
}
