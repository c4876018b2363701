// Claims on a common folder and the symbol lists in it outlive the program that made them: each
// case makes them in another process (a run of the program that has since ended, or a second
// instance) and reads them here, where this process's memory holds nothing of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "terminal/exchange_runs.h"
#include "tests/support/other_instance.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::in_other_instance;
using lrv::testing::TempFolder;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Folder {
  TempFolder dir;
  std::string common = (dir / "Files").string();
  std::string a = (dir / "A" / "terminal64.exe").string();
  std::string b = (dir / "B" / "terminal64.exe").string();
  lrv::RunEnd import_end{"LRV/lrv_import_done.txt", true};
  lrv::RunEnd m1_end{"LRV/lrv_m1_done.txt", false};
  Folder() { fs::create_directories(common + "/LRV"); }
};

TEST(RunClaims, AClaimMadeByAnEndedRunOfTheProgramHoldsWhileItsTerminalRuns) {
  Folder f;
  struct Case {
    const char* name;
    int terminal_pid;  // as the other instance saw its terminal start; -1: it never said
    bool still_used;
  };
  const int living = static_cast<int>(getpid());
  for (const Case& c :
       {Case{"its terminal runs on", living, true}, Case{"its terminal is gone", 999'999'999, false},
        Case{"its start failed", 0, false}, Case{"the program ended while it started", -1, false}}) {
    fs::remove(f.common + "/lrv_run_claim.txt");
    ASSERT_TRUE(in_other_instance([&] {
      if (!lrv::claim_common_dir(f.common, f.a, f.import_end, 1'000).ok()) return false;
      if (c.terminal_pid >= 0) lrv::run_started(f.common, c.terminal_pid);
      return true;
    })) << c.name;
    auto second = lrv::claim_common_dir(f.common, f.b, f.m1_end, 2'000);
    EXPECT_EQ(!second.ok(), c.still_used) << c.name;
    if (!second.ok()) {
      EXPECT_NE(second.error().find("still uses the common folder"), std::string::npos) << second.error();
    }
  }
}

// A claim ends with the done file that names its run; one of another run, earlier or later, ends
// nothing.
TEST(RunClaims, TheDoneFileOfItsRunEndsAClaimForEveryInstance) {
  Folder f;
  ASSERT_TRUE(in_other_instance([&] {
    if (!lrv::claim_common_dir(f.common, f.a, f.import_end, 1'000).ok()) return false;
    lrv::run_started(f.common, static_cast<int>(getppid()));  // a terminal that lives on
    return true;
  }));
  EXPECT_FALSE(lrv::claim_common_dir(f.common, f.b, f.import_end, 2'000).ok());
  for (const char* other : {"run=999\r\nOK ticks 1", "run=1001\r\nOK ticks 1", "run=\r\nOK ticks 1"}) {
    write_file(f.common + "/LRV/lrv_import_done.txt", other);
    EXPECT_FALSE(lrv::claim_common_dir(f.common, f.b, f.import_end, 2'000).ok()) << other;
  }
  write_file(f.common + "/LRV/lrv_import_done.txt", "run=1000\r\nOK ticks 1");
  auto second = lrv::claim_common_dir(f.common, f.a, f.import_end, 2'000);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), 2'000u);
  fs::remove(f.common + "/LRV/lrv_import_done.txt");
  lrv::run_started(f.common, static_cast<int>(getpid()));
  EXPECT_TRUE(in_other_instance([&] { return !lrv::claim_common_dir(f.common, f.b, f.m1_end, 3'000).ok(); }));
  write_file(f.common + "/LRV/lrv_import_done.txt", "run=1000\r\nOK ticks 2");
  EXPECT_TRUE(in_other_instance([&] { return !lrv::claim_common_dir(f.common, f.b, f.m1_end, 3'000).ok(); }));
  write_file(f.common + "/LRV/lrv_import_done.txt", "run=2000\r\nOK ticks 2");
  EXPECT_TRUE(in_other_instance([&] { return lrv::claim_common_dir(f.common, f.b, f.m1_end, 3'000).ok(); }));
}

// A run's name is its start, raised past the last claim's: no two runs of a folder share one, and
// the claim keeps it.
TEST(RunClaims, EachRunOfAFolderHasANameOfItsOwn) {
  Folder f;
  struct Case {
    std::uint64_t started_at_ms;
    std::uint64_t name;
  };
  for (const Case& c : {Case{1'000, 1'000}, Case{1'000, 1'001}, Case{500, 1'002}, Case{5'000, 5'000}}) {
    auto claimed = lrv::claim_common_dir(f.common, f.a, f.m1_end, c.started_at_ms);
    ASSERT_TRUE(claimed.ok()) << c.started_at_ms;
    EXPECT_EQ(claimed.value(), c.name) << c.started_at_ms;
    EXPECT_NE(
        read_file(f.common + "/lrv_run_claim.txt").find("started_at_ms=" + std::to_string(c.name) + "\n"),
        std::string::npos);
    lrv::run_started(f.common, 999'999'999);  // a terminal that has exited: the run has ended
  }
}

// A run in flight is never replaced: not by the next run of its own terminal, of whatever kind, nor
// by a run of another instance; a claim that cannot be written refuses the run.
TEST(RunClaims, ARunInFlightIsReplacedByNoOtherRun) {
  Folder f;
  lrv::RunEnd symbols{"lrv_symbols_done.txt", true};
  ASSERT_TRUE(lrv::claim_common_dir(f.common, f.a, f.m1_end, 1'000).ok());
  fs::remove(f.common + "/LRV/lrv_m1_done.txt");
  lrv::run_started(f.common, static_cast<int>(getpid()));
  for (const lrv::RunEnd* end : {&f.m1_end, &f.import_end, &symbols}) {
    auto again = lrv::claim_common_dir(f.common, f.a, *end, 2'000);
    ASSERT_FALSE(again.ok()) << end->done_file;
    EXPECT_NE(again.error().find("another script run of this terminal still uses"), std::string::npos)
        << again.error();
    EXPECT_TRUE(in_other_instance([&] { return !lrv::claim_common_dir(f.common, f.a, *end, 2'000).ok(); }))
        << end->done_file;
  }
  write_file(f.common + "/LRV/lrv_m1_done.txt", "run=1000\r\nok;1");

  Folder blocked;
  fs::create_directories(blocked.common + "/lrv_run_claim.txt");
  auto refused = lrv::claim_common_dir(blocked.common, blocked.a, blocked.m1_end, 1'000);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("cannot claim the common folder"), std::string::npos) << refused.error();
  Folder locked;
  fs::create_directories(locked.common + "/lrv_run_claim.lock");
  EXPECT_FALSE(lrv::claim_common_dir(locked.common, locked.a, locked.m1_end, 1'000).ok());
}

TEST(RunClaims, AfterARestartEachTerminalReadsItsOwnSymbolList) {
  Folder f;
  lrv::RunEnd symbols{"lrv_symbols_done.txt", true};
  ASSERT_TRUE(in_other_instance([&] {
    for (const auto& [exe, text] : {std::pair{f.a, "server=A-Demo\nEURUSD;Forex\\EURUSD;1\n"},
                                    std::pair{f.b, "server=B-Live\nGBPUSD;Forex\\GBPUSD;1\n"}}) {
      if (!lrv::claim_common_dir(f.common, exe, symbols, 0).ok()) return false;
      lrv::run_started(f.common, 0);
      write_file(f.common + "/lrv_symbols.csv", text);
    }
    return true;
  }));
  auto of_a = lrv::terminal_symbol_list(f.common, f.a);
  auto of_b = lrv::terminal_symbol_list(f.common, f.b);
  ASSERT_TRUE(of_a && of_b);
  EXPECT_EQ(read_file(*of_a), "server=A-Demo\nEURUSD;Forex\\EURUSD;1\n");
  EXPECT_EQ(read_file(*of_b), "server=B-Live\nGBPUSD;Forex\\GBPUSD;1\n");
  EXPECT_FALSE(lrv::symbol_list_is_of(f.common, f.a));
}

}  // namespace

namespace {

TEST(RunClaims, AWaitLearnsFromTheClaimThatItsTerminalExitedUnfinished) {
  Folder f;
  const std::string done = "LRV/lrv_m1_done.txt";
  struct Case {
    const char* name;
    int terminal_pid;
    int done_of;  // the run the done file names, after the claimed one (none when negative)
    int asked;    // the run the wait asks for, after the claimed one
    bool unfinished;
  };
  const int living = static_cast<int>(getpid());
  for (const Case& c : {Case{"its terminal is gone", 999'999'999, -1, 0, true},
                        Case{"its terminal runs on", living, -1, 0, false},
                        Case{"it wrote its done file", 999'999'999, 0, 0, false},
                        Case{"the done file is of a later run", 999'999'999, 1, 0, true},
                        Case{"the wait of a later run", 999'999'999, -1, 1, false},
                        Case{"the wait of an earlier run", 999'999'999, -1, -1, false}}) {
    auto claimed = lrv::claim_common_dir(f.common, f.a, f.m1_end, 1'000);
    ASSERT_TRUE(claimed.ok()) << c.name;
    std::uint64_t run = claimed.value();
    fs::remove(f.common + "/" + done);
    lrv::run_started(f.common, c.terminal_pid);
    if (c.done_of >= 0)
      write_file(f.common + "/" + done, "run=" + std::to_string(run + c.done_of) + "\r\nok;1");
    std::uint64_t asked = run + c.asked;
    EXPECT_EQ(lrv::run_exited_unfinished(f.common, done, asked), c.unfinished) << c.name;
    EXPECT_FALSE(lrv::run_exited_unfinished(f.common, "LRV/lrv_import_done.txt", 0)) << c.name;
    // Another terminal's wait learns nothing from this run.
    EXPECT_EQ(lrv::run_exited_unfinished(f.common, done, asked, f.a), c.unfinished) << c.name;
    EXPECT_FALSE(lrv::run_exited_unfinished(f.common, done, asked, f.b)) << c.name;
    write_file(f.common + "/" + done, "run=" + std::to_string(run) + "\r\nok;1");
  }
}

}  // namespace

// A claim whose numbers no integer of their kind holds is damaged: it holds nothing and names no
// run, so the next claim takes the folder under the name it asks for.
TEST(RunClaims, AClaimWithANumberOutOfItsRangeIsDamagedAndReplaced) {
  Folder f;
  const std::string self = std::to_string(getpid());
  const std::string ticks = std::to_string(lrv::platform::process_start_ticks(getpid()).value_or(0));
  const std::string wrapped_self = std::to_string((1ull << 32) + static_cast<unsigned long long>(getpid()));
  struct Case {
    const char* name;
    std::string started_at_ms, pid, owner_pid, owner_ticks;
  };
  for (const Case& c :
       {Case{"a start time of 61 digits", std::string(61, '9'), "999999999", self, ticks},
        Case{"a start time past 64 bits", "18446744073709551616", "999999999", self, ticks},
        Case{"an owner id past 32 bits that wraps to this process", "1000", "0", wrapped_self, ticks},
        Case{"a negative owner id", "1000", "0", "-" + self, ticks},
        Case{"owner ticks past 64 bits", "1000", "0", self, "18446744073709551616"}}) {
    write_file(f.common + "/lrv_run_claim.txt",
               "terminal=x\ndone=LRV/lrv_m1_done.txt\nstarted_at_ms=" + c.started_at_ms + "\npid=" + c.pid +
                   "\nticks=0\nowner_pid=" + c.owner_pid + "\nowner_ticks=" + c.owner_ticks + "\n");
    auto claimed = lrv::claim_common_dir(f.common, f.b, f.m1_end, 2'000);
    ASSERT_TRUE(claimed.ok()) << c.name << ": " << claimed.error();
    EXPECT_EQ(claimed.value(), 2'000u) << c.name;
    fs::remove(f.common + "/lrv_run_claim.txt");
  }
}
