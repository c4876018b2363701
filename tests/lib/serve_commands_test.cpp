// Commands through the real program in serve mode, over loopback HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/platform/temp_dir.h"

namespace {

// Starts the real program in a child process for each test and talks to it over HTTP. SetUp has to
// read the child's first line before a call is made, as the port and the token come from there.
class ServedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The child's standard output becomes the write end of the pipe, so the address line reaches
      // the parent.
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
      setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
      // Port 0 lets the system pick a free port. execl returns only when it fails, and _exit then
      // ends the child without running the test program's own exit handlers.
      execl(LRV_BINARY, LRV_BINARY, "--serve", "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    // While the parent held this end open, fgets would see no end of file if the child died before
    // printing.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    fclose(out);
    std::string address = line;
    // http://127.0.0.1:PORT/#token=HEX
    auto colon = address.rfind(':');
    // The last colon is the one before the port, and stoi stops at the slash after it.
    port_ = std::stoi(address.substr(colon + 1));
    token_ = address.substr(address.find("#token=") + 7);
    token_.erase(token_.find_last_not_of("\r\n") + 1);
  }

  void TearDown() override {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string call(const std::string& encoded_name, const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/ipc/" + encoded_name, {{"X-Lrv-Token", token_}}, body, "application/json");
    // A failed request and a status other than 200 both give a text that matches no expected
    // answer.
    if (!res || res->status != 200) return "no answer";
    return res->body;
  }

  lrv::testing::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

}  // namespace

TEST_F(ServedProgram, AnswersTheCoreCommands) {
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
  // Command names are case-sensitive. The error still arrives with status 200, or call would not
  // return its body.
  EXPECT_EQ(nlohmann::json::parse(call("Cancel_recon", "{}")),
            (nlohmann::json{{"ok", false}, {"error", "Command Cancel_recon not found"}}));
  EXPECT_EQ(nlohmann::json::parse(call("read_report_file", R"({"path":"/nowhere/report.html"})")),
            (nlohmann::json{{"ok", false}, {"error", "Failed to read the report file"}}));
}
