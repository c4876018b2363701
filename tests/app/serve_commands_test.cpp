// Commands through the real program in serve mode, over loopback HTTP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

namespace {

class ServedCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program_.started()); }

  std::string call(const std::string& encoded_name, const std::string& body) {
    return program_.post(encoded_name, body).value_or("no answer");
  }

  lrv::testing::TempFolder dir_;
  lrv::testing::ServedProgram program_{lrv::testing::own_folders(dir_ / "home", dir_ / "appdata")};
};

}  // namespace

TEST_F(ServedCommands, AnswersTheCoreCommands) {
  EXPECT_EQ(nlohmann::json::parse(call("close_terminal", "{}")),
            (nlohmann::json{
                {"ok", false},
                {"error",
                 "invalid args `terminalExe` for command `close_terminal`: command close_terminal missing "
                 "required key terminalExe"}}));
  EXPECT_EQ(call("cancel_recon", "{}"), R"({"ok":true,"value":null})");
  EXPECT_EQ(call("duka_cancel_all", R"({"any":1})"), R"({"ok":true,"value":true})");
  EXPECT_EQ(call("terminal_running", R"({"terminalExe":"/nowhere/terminal64.exe"})"),
            R"({"ok":true,"value":false})");
  EXPECT_EQ(nlohmann::json::parse(call("Cancel_recon", "{}")),
            (nlohmann::json{{"ok", false}, {"error", "Command Cancel_recon not found"}}));
  EXPECT_EQ(nlohmann::json::parse(call("read_report_file", R"({"path":"/nowhere/report.html"})")),
            (nlohmann::json{{"ok", false}, {"error", "path not allowed: /nowhere/report.html"}}));
}

TEST_F(ServedCommands, AReportIsReadOnlyOnceTheDialogPickedIt) {
  const auto report = dir_ / "home/Report.htm";
  std::filesystem::create_directories(report.parent_path());
  std::ofstream(report) << "<html>r</html>";
  const std::string path = nlohmann::json(report.string()).dump();
  EXPECT_EQ(nlohmann::json::parse(call("read_report_file", R"({"path":)" + path + "}"))["error"],
            "path not allowed: " + report.string());
  // The page's stand-in shows the dialog, then hands the user's pick to the host as its answer.
  EXPECT_EQ(call("plugin%3Adialog%7Copen", R"({"options":{"multiple":true},"answer":[)" + path + "]}"),
            R"({"ok":true,"value":[)" + path + "]}");
  EXPECT_EQ(call("read_report_file", R"({"path":)" + path + "}"), R"({"ok":true,"value":"<html>r</html>"})");
  EXPECT_FALSE(nlohmann::json::parse(call("plugin%3Adialog%7Csave", R"({"options":{}})"))["ok"]);
}
