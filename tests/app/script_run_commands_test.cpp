// Which script run of this program holds a terminal, as the page asks before it offers to close
// that terminal: each run is claimed in another process (a second instance, or the program before
// a restart), so only what it left in the common folder tells.
#include "app/script_run_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/dispatch.h"
#include "host/bridge.h"
#include "platform/process.h"
#include "terminal/exchange_runs.h"
#include "tests/support/other_instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::in_other_instance;

struct Prefix {
  lrv::testing::TempFolder dir;
  lrv::testing::ScopedEnv appdata{"APPDATA", dir.path().string()};
  std::string common = (dir / "MetaQuotes" / "Terminal" / "Common" / "Files").string();
  std::string a = (dir / "A" / "terminal64.exe").string();
  std::string b = (dir / "B" / "terminal64.exe").string();
  Prefix() { fs::create_directories(common + "/LRV"); }
};

// A process that stands in for a terminal a run started; ended with the scope.
struct Living {
  int pid = 0;
  Living() { lrv::platform::start_process({"/bin/sleep", {"30"}, false}, pid); }
  ~Living() {
    if (pid > 0) lrv::platform::end_process(pid);
  }
};

// Claims the folder in another instance, as a start of that kind does; its terminal started as
// `terminal_pid` (0: it failed to start; -1: that instance ended before it said).
bool claimed_elsewhere(const Prefix& p, const std::string& exe, const std::string& done, int terminal_pid) {
  return in_other_instance([&] {
    if (!lrv::claim_common_dir(p.common, exe, lrv::RunEnd{done, false}, 1'000).ok()) return false;
    if (terminal_pid >= 0) lrv::run_started(p.common, terminal_pid);
    return true;
  });
}

std::string answer_of(const std::string& exe) {
  std::string text;
  lrv::dispatch_command(lrv::host::CommandCall{
      "terminal_holder", {{"terminalExe", exe}}, false, [&](lrv::host::Answer a) { text = a.value_text; }});
  return text;
}

TEST(TerminalScriptRun, AnswersTheKindOfALiveRunOfAnyInstanceAndNoneForAnEndedOne) {
  Prefix p;
  Living terminal;
  ASSERT_GT(terminal.pid, 0);
  struct Case {
    const char* name;
    std::string done;
    int terminal_pid;
    std::optional<std::string> kind;
  };
  for (const Case& c :
       {Case{"an M1 export whose terminal runs", "LRV/lrv_m1_done.txt", terminal.pid, "m1_export"},
        Case{"a symbol export whose terminal runs", "lrv_symbols_done.txt", terminal.pid, "symbols_export"},
        Case{"an import whose terminal runs", "LRV/lrv_import_done.txt", terminal.pid, "history_import"},
        Case{"a run of another kind", "LRV/other_done.txt", terminal.pid, "script"},
        Case{"a run whose terminal is gone", "LRV/lrv_m1_done.txt", 999'999'999, std::nullopt},
        Case{"a run whose terminal failed to start", "LRV/lrv_m1_done.txt", 0, std::nullopt},
        Case{"a run whose instance ended while it started", "LRV/lrv_m1_done.txt", -1, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    fs::remove(p.common + "/lrv_run_claim.txt");
    ASSERT_TRUE(claimed_elsewhere(p, p.a, c.done, c.terminal_pid));
    EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), c.kind);
    // the page's command answers the same
    EXPECT_EQ(answer_of(p.a),
              c.kind ? R"({"holder":"script","run":")" + *c.kind + R"(","over":false})" : "null");
    // another terminal of the prefix is not held by it
    EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.b)), std::nullopt);
  }
  // a run whose script still compiles, claimed by an instance that lives, holds the terminal
  fs::remove(p.common + "/lrv_run_claim.txt");
  ASSERT_TRUE(lrv::claim_common_dir(p.common, p.a, lrv::RunEnd{"LRV/lrv_import_done.txt", true}, 1'000).ok());
  EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), "history_import");
  lrv::run_started(p.common, 0);
  EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), std::nullopt);
}

TEST(TerminalScriptRun, AStaleClaimHoldsNothing) {
  Prefix p;
  Living terminal;
  ASSERT_GT(terminal.pid, 0);
  ASSERT_TRUE(claimed_elsewhere(p, p.a, "LRV/lrv_m1_done.txt", terminal.pid));
  ASSERT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), "m1_export");
  // its done file names it: over, though its terminal runs on
  std::ifstream claim(p.common + "/lrv_run_claim.txt");
  std::string text((std::istreambuf_iterator<char>(claim)), {});
  std::string run = text.substr(text.find("started_at_ms=") + 14);
  run = run.substr(0, run.find('\n'));
  std::ofstream(p.common + "/LRV/lrv_m1_done.txt") << "run=" << run << "\r\nok;1";
  EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), std::nullopt);
  // a pid that another process holds now (its start time differs) is not the run's terminal
  fs::remove(p.common + "/LRV/lrv_m1_done.txt");
  std::ofstream(p.common + "/lrv_run_claim.txt", std::ios::trunc)
      << "terminal=" << text.substr(9, text.find('\n') - 9)
      << "\ndone=LRV/lrv_m1_done.txt\nstarted_at_ms=" << run << "\npid=" << getpid()
      << "\nticks=1\nowner_pid=999999999\nowner_ticks=0\n";
  EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), std::nullopt);
  // no common folder, no claim
  fs::remove_all(p.common);
  EXPECT_EQ(lrv::script_run_kind(lrv::terminal_holder(p.a)), std::nullopt);
}

}  // namespace
