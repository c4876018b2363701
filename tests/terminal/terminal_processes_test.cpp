#include "terminal/terminal_processes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/process.h"
#include "tests/fake_terminal/fake_install.h"
#include "tests/support/temp_folder.h"

using lrv::testing::FakeInstall;
using lrv::testing::TempFolder;

namespace {

bool eventually(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int start_terminal(const FakeInstall& install, const std::string& program) {
  int pid = 0;
  EXPECT_EQ(lrv::platform::start_process({program, {"/config:none"}, true}, pid), 0);
  EXPECT_TRUE(lrv::testing::wait_for_fake_run(install, pid));
  return pid;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int refuse_to_end(int) { return EPERM; }

}  // namespace

TEST(TerminalProcesses, PathKeys) {
  using lrv::terminal_path_key;
  EXPECT_EQ(terminal_path_key("C:\\Program Files\\MetaTrader 5\\terminal64.exe"),
            terminal_path_key("c:/program files/metatrader 5/TERMINAL64.EXE"));
  EXPECT_NE(terminal_path_key("C:\\Program Files\\MetaTrader 5\\terminal64.exe"),
            terminal_path_key("C:\\Program Files\\MetaTrader 5\\terminal64.exe "));
  EXPECT_EQ(terminal_path_key("/Users/ИВАН/ΣΑΣ/Terminal64.exe"), "\\users\\иван\\σασ\\terminal64.exe");
  EXPECT_EQ(terminal_path_key("a/../b"), "a\\..\\b");
  EXPECT_EQ(terminal_path_key(""), "");
}

TEST(TerminalProcesses, OnlyTerminalProgramsCount) {
  for (const char* path :
       {"C:\\MT5\\terminal64.exe", "/opt/mt5/TERMINAL.EXE", "/x/terminal64", "terminal.exe"})
    EXPECT_TRUE(lrv::is_terminal_program(path)) << path;
  for (const char* path : {"/x/metaeditor64.exe", "/x/terminal64.exe.bak", "/x/myterminal64.exe",
                           "/x/terminal32.exe", "/terminal64.exe/other"})
    EXPECT_FALSE(lrv::is_terminal_program(path)) << path;
}

TEST(TerminalProcesses, NothingRunning) {
  TempFolder dir;
  EXPECT_FALSE(lrv::terminal_running(dir / "terminal64.exe"));
  auto closed = lrv::close_terminal(dir / "terminal64.exe");
  ASSERT_TRUE(closed.ok());
  EXPECT_FALSE(closed.value());
  EXPECT_FALSE(lrv::terminal_running(""));
  EXPECT_FALSE(lrv::close_terminal("").value());
}

TEST(TerminalProcesses, FindsAndEndsEveryProcessOfTheExecutable) {
  TempFolder dir;
  auto install = lrv::testing::make_fake_install(dir / "MetaTrader 5", {{"lifetime_ms", "20000"}});
  auto other = lrv::testing::make_fake_install(dir / "Other", {{"lifetime_ms", "20000"}});
  int first = start_terminal(install, install.terminal);
  int second = start_terminal(install, install.terminal);
  int beside = start_terminal(other, other.terminal);

  EXPECT_TRUE(lrv::terminal_running(install.terminal));
  EXPECT_TRUE(lrv::terminal_running(upper(install.terminal)));
  EXPECT_FALSE(lrv::terminal_running(install.terminal + " "));
  EXPECT_FALSE(lrv::terminal_running(install.dir + "/terminal.exe"));

  auto closed = lrv::close_terminal(install.terminal);
  ASSERT_TRUE(closed.ok());
  EXPECT_TRUE(closed.value());
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(first); }));
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(second); }));
  EXPECT_TRUE(eventually([&] { return !lrv::terminal_running(install.terminal); }));
  EXPECT_FALSE(lrv::close_terminal(install.terminal).value());

  // The terminal of another installation was left alone.
  EXPECT_TRUE(lrv::platform::process_running(beside));
  EXPECT_TRUE(lrv::terminal_running(other.terminal));
  EXPECT_TRUE(lrv::close_terminal(other.terminal).value());
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(beside); }));
}

TEST(TerminalProcesses, TerminalExeNameAlsoCounts) {
  TempFolder dir;
  auto install = lrv::testing::make_fake_install(dir / "MT5", {{"lifetime_ms", "20000"}}, "terminal.exe");
  int pid = start_terminal(install, install.terminal);
  EXPECT_TRUE(lrv::terminal_running(install.terminal));
  EXPECT_TRUE(lrv::close_terminal(install.terminal).value());
  EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(pid); }));
}

TEST(TerminalProcesses, AProcessOfAnotherNameIsNeverFound) {
  TempFolder dir;
  auto install =
      lrv::testing::make_fake_install(dir / "MT5", {{"lifetime_ms", "20000"}}, "terminal64.exe.other");
  int pid = start_terminal(install, install.terminal);
  EXPECT_FALSE(lrv::terminal_running(install.terminal));
  EXPECT_FALSE(lrv::close_terminal(install.terminal).value());
  EXPECT_TRUE(lrv::platform::process_running(pid));
  lrv::platform::end_process(pid);
}

TEST(TerminalProcesses, AProcessThatCannotBeEndedAnswersFalse) {
  TempFolder dir;
  auto install = lrv::testing::make_fake_install(dir / "MT5", {{"lifetime_ms", "20000"}});
  int pid = start_terminal(install, install.terminal);
  auto closed = lrv::close_terminal_using(install.terminal, refuse_to_end);
  ASSERT_TRUE(closed.ok());
  EXPECT_FALSE(closed.value());
  EXPECT_TRUE(lrv::terminal_running(install.terminal));
  lrv::platform::end_process(pid);
  EXPECT_TRUE(eventually([&] { return !lrv::terminal_running(install.terminal); }));
}

TEST(TerminalProcesses, ATerminalUnderWineIsKnownByItsWindowsPath) {
  // Wine shows the Windows path of the program as the process's first argument.
  TempFolder dir;
  std::filesystem::path prefix = dir / "home" / ".mt5";
  std::filesystem::path exe = prefix / "drive_c" / "Program Files" / "MetaTrader 5" / "terminal64.exe";
  std::filesystem::create_directories(exe.parent_path());
  std::ofstream(exe) << "MZ";
  std::filesystem::copy_file("/bin/sleep", dir / "wine64-preloader");
  struct Case {
    std::string argv0;
    std::string prefix;  // the process's WINEPREFIX
    bool found;
  };
  for (const Case& c :
       {Case{"C:\\Program Files\\MetaTrader 5\\terminal64.exe", prefix.string(), true},
        Case{"c:\\program files\\metatrader 5\\TERMINAL64.EXE", prefix.string(), true},
        Case{"Z:" + exe.string(), "/elsewhere", true},
        Case{"C:\\Program Files\\MetaTrader 5\\terminal64.exe", (dir / "other").string(), false}}) {
    std::string script = "WINEPREFIX='" + c.prefix + "' exec -a '" + c.argv0 + "' '" +
                         (dir / "wine64-preloader").string() + "' 20";
    int pid = 0;
    ASSERT_EQ(lrv::platform::start_process({"/bin/bash", {"-c", script}, false}, pid), 0);
    std::string label = c.argv0 + " in " + c.prefix;
    if (c.found) {
      EXPECT_TRUE(eventually([&] { return lrv::terminal_running(exe.string()); })) << label;
      EXPECT_TRUE(lrv::close_terminal(exe.string()).value()) << label;
    } else {
      EXPECT_TRUE(eventually([&] {
        return lrv::platform::read_proc_file("/proc/" + std::to_string(pid) + "/cmdline")
            .starts_with(c.argv0);
      })) << label;
      EXPECT_FALSE(lrv::terminal_running(exe.string())) << label;
      lrv::platform::end_process(pid);
    }
    EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(pid); })) << label;
  }
}

TEST(TerminalProcesses, ATerminalUnderWineIsKnownInEveryFormItIsStarted) {
  namespace fs = std::filesystem;
  TempFolder dir;
  // ~/.mt5 is a link to a prefix on another disk, with the drives wine makes and a D: of its own.
  fs::path disk = dir / "disk" / "mt5";
  fs::path link = dir / "home" / ".mt5";
  fs::create_directories(disk / "drive_c" / "Program Files" / "MetaTrader 5");
  fs::create_directories(disk / "dosdevices");
  fs::create_directories(dir / "data" / "MT5D");
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(disk, link);
  fs::create_directory_symlink("../drive_c", disk / "dosdevices" / "c:");
  fs::create_directory_symlink("/", disk / "dosdevices" / "z:");
  fs::create_directory_symlink(dir / "data", disk / "dosdevices" / "d:");
  fs::path on_c = link / "drive_c" / "Program Files" / "MetaTrader 5" / "terminal64.exe";
  fs::path on_d = link / "dosdevices" / "d:" / "MT5D" / "terminal64.exe";
  for (const auto& exe : {on_c, on_d}) std::ofstream(exe) << "MZ";
  fs::copy_file("/bin/sleep", dir / "wine64-preloader");
  struct Case {
    fs::path exe;       // as discovery names it
    std::string argv0;  // as wine shows it
    fs::path cwd;
  };
  for (const Case& c :
       {Case{on_c, "C:\\Program Files\\MetaTrader 5\\terminal64.exe", dir.path()},
        Case{on_c, "terminal64.exe", on_c.parent_path()}, Case{on_d, "D:\\MT5D\\terminal64.exe", dir.path()},
        Case{on_d, "terminal64.exe", dir / "data" / "MT5D"}}) {
    std::string script = "cd '" + c.cwd.string() + "' && WINEPREFIX='" + link.string() + "' exec -a '" +
                         c.argv0 + "' '" + (dir / "wine64-preloader").string() + "' 20";
    int pid = 0;
    ASSERT_EQ(lrv::platform::start_process({"/bin/bash", {"-c", script}, false}, pid), 0);
    std::string label = c.argv0 + " in " + c.cwd.string();
    EXPECT_TRUE(eventually([&] { return lrv::terminal_running(c.exe.string()); })) << label;
    EXPECT_TRUE(lrv::close_terminal(c.exe.string()).value()) << label;
    EXPECT_TRUE(eventually([&] { return !lrv::platform::process_running(pid); })) << label;
  }
}
