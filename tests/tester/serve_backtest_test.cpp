#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/fake_terminal/fake_install.h"
#include "tests/support/mt5_tree.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using lrv::testing::TempTree;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

// The program in serve mode with its own APPDATA and XDG folders.
class ServeProcess {
 public:
  ServeProcess(const fs::path& appdata, const fs::path& home) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("APPDATA", appdata.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      setenv("HOME", home.c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execl(LRV_BINARY, LRV_BINARY, "--serve", "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[512] = {0};
    if (in && fgets(line, sizeof line, in)) address_ = line;
    if (in) fclose(in);
  }
  ~ServeProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // The body of POST /ipc/NAME: {"ok":true,"value":...} or {"ok":false,"error":...}.
  std::string call_text(const std::string& name, const json& args) {
    auto port_start = address_.find(':', 7) + 1;
    int port = std::stoi(address_.substr(port_start));
    std::string token = address_.substr(address_.find("#token=") + 7);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    auto res = client.Post("/ipc/" + name, {{"X-Lrv-Token", token}}, args.dump(), "application/json");
    if (!res || res->status != 200) return R"({"ok":false,"error":"no answer"})";
    return res->body;
  }

  json call(const std::string& name, const json& args) { return json::parse(call_text(name, args)); }

  bool started() const { return address_.starts_with("http://127.0.0.1:"); }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

TEST(ServeBacktest, DiscoversRunsAndReadsTheReport) {
  TempTree tree;
  fs::path drive_c = tree.path() / "drive_c";
  fs::path appdata = drive_c / "users" / "trader" / "AppData" / "Roaming";
  fs::path data = appdata / "MetaQuotes" / "Terminal" / "0123456789ABCDEF";
  write_bytes(data / "origin.txt", utf16le("C:\\Program Files\\Fake Broker"));
  write_bytes(data / "MQL5" / "Experts" / "Trend" / "MyEA.ex5", "ex5");
  fs::create_directories(data / "Tester");
  auto install = lrv::testing::make_fake_install((drive_c / "Program Files" / "Fake Broker").string(),
                                                 {{"data_dir", data.string()}, {"report_write_ms", "400"}});

  ServeProcess serve(appdata, tree.path() / "home");
  ASSERT_TRUE(serve.started());

  std::string found_text = serve.call_text("discover_mt5", json::object());
  EXPECT_NE(found_text.find(R"({"platform":"mt5","data_dir":")" + data.string() +
                            R"(","install_dir":"C:\\Program Files\\Fake Broker","terminal_exe":")" +
                            install.terminal +
                            R"(","broker_hint":"Fake Broker","installed":true,"has_tester":true})"),
            std::string::npos)
      << found_text;
  json found = json::parse(found_text);
  ASSERT_TRUE(found["ok"]) << found_text;
  ASSERT_EQ(found["value"]["instances"].size(), 1u);
  json terminal = found["value"]["instances"][0];

  std::string experts_text = serve.call_text("list_experts", {{"dataDir", terminal["data_dir"]}});
  EXPECT_EQ(experts_text, R"({"ok":true,"value":[{"rel_path":"Trend\\MyEA","name":"MyEA"}]})");
  json experts = json::parse(experts_text);

  json args = {{"terminalExe", terminal["terminal_exe"]},
               {"dataDir", terminal["data_dir"]},
               {"expert", experts["value"][0]["rel_path"]},
               {"symbol", "EURUSD"},
               {"period", "H1"},
               {"model", 1},
               {"deposit", 10000},
               {"leverage", 100},
               {"executionMode", 0},
               {"fromDate", "2025.01.01"},
               {"toDate", "2025.02.01"},
               {"login", ""},
               {"server", ""},
               {"params", json::array({{{"name", "Lots"}, {"value", "0.1"}}})}};
  json launch = serve.call("run_backtest", args);
  ASSERT_TRUE(launch["ok"]) << launch.dump();
  EXPECT_EQ(launch["value"].size(), 3u);

  json status;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    status = serve.call("backtest_status", {{"pid", launch["value"]["pid"]},
                                            {"dataDir", terminal["data_dir"]},
                                            {"startedAtMs", launch["value"]["started_at_ms"]}});
    ASSERT_TRUE(status["ok"]) << status.dump();
    if (!status["value"]["found_report"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(status["value"]["found_report"].is_string()) << status.dump();
  EXPECT_EQ(status["value"]["found_report"], (data / "lrv_report.html").string());

  json report = serve.call("read_report_file", {{"path", status["value"]["found_report"]}});
  ASSERT_TRUE(report["ok"]);
  EXPECT_TRUE(report["value"].get<std::string>().starts_with("<html>"));
  EXPECT_NE(report["value"].get<std::string>().find("Lots=0.1"), std::string::npos);

  args["terminalExe"] = "/bin/sh";
  json refused = serve.call("run_backtest", args);
  EXPECT_FALSE(refused["ok"]);
  json missing = serve.call("kill_backtest", json::object());
  EXPECT_EQ(missing["error"],
            "invalid args `pid` for command `kill_backtest`: command kill_backtest missing required key pid");
}

}  // namespace
