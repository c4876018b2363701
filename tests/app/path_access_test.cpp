// The commands that read or write a file the page names: only paths the user
// picked in a dialog, or files inside a terminal data folder that discovery finds.
#include "app/path_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/dispatch.h"
#include "duka/cache/cache_files.h"
#include "host/bridge.h"
#include "host/picked_paths.h"
#include "host/window/dialog_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using lrv::host::Answer;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

Answer call(const std::string& name, json args) {
  std::optional<Answer> answer;
  lrv::host::CommandCall c{name, std::move(args), false, [&](Answer a) { answer = std::move(a); }};
  EXPECT_TRUE(lrv::dispatch_command(std::move(c))) << name;
  return answer.value_or(lrv::host::failure("no answer"));
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

json export_args(const fs::path& cache, const fs::path& out) {
  return {{"symbol", "EURUSD"},
          {"destDir", cache.string()},
          {"outFile", out.string()},
          {"fromUnix", 1719792000},
          {"toUnix", 1719792000},
          {"digits", 2},
          {"kind", "ticks"},
          {"gmtOffset", 0},
          {"dst", "off"}};
}

json set_rows() { return json::array({{{"name", "Lots"}, {"value", "0.1"}}}); }

class PathAccess : public ::testing::Test {
 protected:
  PathAccess() {
    // A terminal data folder that discovery finds: origin.txt is what makes it one.
    write(data_ / "origin.txt", "\xFF\xFE");
    fs::create_directories(cache_);
    lrv::duka::write_tick_file(cache_ / "EURUSD/2024/06/01/00.fxtick",
                               {lrv::duka::Tick{1.5, 1.25, 0, 2.0f, 0.0f}});
  }

  lrv::testing::TempFolder dir_;
  fs::path data_ = dir_.path() / "appdata/MetaQuotes/Terminal/ABC123";
  fs::path cache_ = dir_.path() / "cache";
  lrv::testing::ScopedEnv appdata_{"APPDATA", (dir_.path() / "appdata").string()};
};

}  // namespace

TEST_F(PathAccess, PathsNeitherPickedNorInADataFolderAreRefused) {
  const fs::path report = dir_.path() / "home/.ssh/id_rsa";
  write(report, "secret");
  const fs::path keys = dir_.path() / "home/.ssh/authorized_keys";
  const std::string refused = "path not allowed: ";
  EXPECT_EQ(call("read_report_file", {{"path", report.string()}}).error, refused + report.string());
  EXPECT_EQ(call("read_set_path", {{"path", report.string()}}).error, refused + report.string());
  EXPECT_EQ(call("save_set_path", {{"path", keys.string()}, {"params", set_rows()}}).error,
            refused + keys.string());
  EXPECT_EQ(call("duka_export_csv", export_args(cache_, keys)).error, refused + keys.string());
  EXPECT_FALSE(fs::exists(keys));
  for (const std::string& path : {std::string("/proc/self/environ"), std::string("relative.html"),
                                  (data_ / "../../../../home/.ssh/id_rsa").string(), std::string()}) {
    EXPECT_EQ(call("read_report_file", {{"path", path}}).error, refused + path) << path;
  }
}

TEST_F(PathAccess, PathsPickedInADialogAreAllowed) {
  // Serve mode's stand-in picks inside the home folder only.
  lrv::testing::ScopedEnv home{"HOME", dir_.path().string()};
  lrv::host::Bridge bridge;
  lrv::host::register_service(
      bridge.services, lrv::host::make_dialog_service(lrv::host::stand_in_dialog("com.lorvane.studio")));
  const fs::path report = dir_.path() / "picked/Report.htm";
  const fs::path other = dir_.path() / "picked/other.htm";
  write(report, "<html>ok</html>");
  write(other, "<html>other</html>");
  const fs::path set_file = dir_.path() / "picked/EA.set";
  const fs::path csv = dir_.path() / "picked/EURUSD.csv";
  // What the page's stand-in hands over as the user's pick, as the host's dialog answer.
  Answer opened = lrv::host::bridge_call(
      bridge, "plugin:dialog|open", {{"options", {{"multiple", true}}}, {"answer", {report.string()}}}, {});
  ASSERT_TRUE(opened.ok) << opened.error;
  for (const fs::path& saved : {set_file, csv}) {
    Answer a = lrv::host::bridge_call(bridge, "plugin:dialog|save",
                                      {{"options", json::object()}, {"answer", saved}}, {});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, saved.string());
  }

  EXPECT_EQ(call("read_report_file", {{"path", report.string()}}).value_text, "\"<html>ok</html>\"");
  EXPECT_EQ(call("read_report_file", {{"path", (dir_.path() / "picked/./Report.htm").string()}}).value_text,
            "\"<html>ok</html>\"");
  EXPECT_FALSE(call("read_report_file", {{"path", other.string()}}).ok);
  ASSERT_TRUE(call("save_set_path", {{"path", set_file.string()}, {"params", set_rows()}}).ok);
  Answer rows = call("read_set_path", {{"path", set_file.string()}});
  ASSERT_TRUE(rows.ok) << rows.error;
  EXPECT_NE(rows.value_text.find("\"Lots\""), std::string::npos) << rows.value_text;
  Answer exported = call("duka_export_csv", export_args(cache_, csv));
  ASSERT_TRUE(exported.ok) << exported.error;
  EXPECT_EQ(exported.value_text, "1");

  // A cancelled dialog picks nothing, and an answer of the wrong shape is refused.
  EXPECT_EQ(lrv::host::bridge_call(bridge, "plugin:dialog|open",
                                   {{"options", json::object()}, {"answer", nullptr}}, {})
                .value,
            nullptr);
  EXPECT_FALSE(lrv::host::bridge_call(bridge, "plugin:dialog|open",
                                      {{"options", json::object()}, {"answer", {"/a"}}}, {})
                   .ok);
  EXPECT_FALSE(
      lrv::host::bridge_call(bridge, "plugin:dialog|save", {{"options", json::object()}, {"answer", 5}}, {})
          .ok);
  EXPECT_FALSE(lrv::host::bridge_call(bridge, "plugin:dialog|open", {{"options", json::object()}}, {}).ok);
}

TEST_F(PathAccess, FilesInsideADiscoveredDataFolderAreAllowed) {
  write(data_ / "lrv_report.html", "<html>run</html>");
  write(data_ / "MQL5/Presets/EA.set", "Lots=0.2\n");
  EXPECT_EQ(call("read_report_file", {{"path", (data_ / "lrv_report.html").string()}}).value_text,
            "\"<html>run</html>\"");
  EXPECT_TRUE(call("read_set_path", {{"path", (data_ / "MQL5/Presets/EA.set").string()}}).ok);
  EXPECT_TRUE(
      call("save_set_path", {{"path", (data_ / "MQL5/Presets/New.set").string()}, {"params", set_rows()}})
          .ok);
  EXPECT_TRUE(fs::exists(data_ / "MQL5/Presets/New.set"));
  fs::create_directories(data_ / "MQL5/Files");
  EXPECT_EQ(call("duka_export_csv", export_args(cache_, data_ / "MQL5/Files/EURUSD.csv")).value_text, "1");
  // A link inside the data folder that leads out of it, and a folder that is not a data folder.
  write(dir_.path() / "outside/secret.txt", "secret");
  fs::create_symlink(dir_.path() / "outside/secret.txt", data_ / "leak.html");
  EXPECT_EQ(call("read_report_file", {{"path", (data_ / "leak.html").string()}}).error,
            "path not allowed: " + (data_ / "leak.html").string());
  write(data_.parent_path() / "NOORIGIN/report.html", "x");
  EXPECT_FALSE(
      call("read_report_file", {{"path", (data_.parent_path() / "NOORIGIN/report.html").string()}}).ok);
}

TEST_F(PathAccess, AReadTakesOnlyARegularFileUpToTheCap) {
  const fs::path fifo = data_ / "fifo.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path large = data_ / "large.html";
  write(large, "");
  fs::resize_file(large, lrv::max_read_size + 1);  // sparse: no space is taken
  const fs::path at_cap = data_ / "at_cap.set";
  write(at_cap, "");
  fs::resize_file(at_cap, 1024);
  fs::create_directories(data_ / "folder.html");
  for (const fs::path& path : {fifo, large, data_ / "folder.html"}) {
    EXPECT_EQ(call("read_report_file", {{"path", path.string()}}).error, "Failed to read the report file")
        << path;
    EXPECT_EQ(call("read_set_path", {{"path", path.string()}}).value_text, "[]") << path;
  }
  lrv::host::remember_picked("/dev/zero");
  EXPECT_EQ(call("read_report_file", {{"path", "/dev/zero"}}).error, "Failed to read the report file");
  EXPECT_TRUE(call("read_set_path", {{"path", at_cap.string()}}).ok);
}
