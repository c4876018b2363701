// Terminals in several Wine prefixes, drives and users: which prefix runs a terminal, how it is
// started, which common folder it talks through, and that no two runs share one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"
#include "terminal/terminal_roots.h"
#include "terminal/terminal_start.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path common_of(const fs::path& prefix, const std::string& user) {
  return prefix / "drive_c" / "users" / user / "AppData" / "Roaming" / "MetaQuotes" / "Terminal" / "Common" /
         "Files";
}

// A home with ~/.wine (made by any wine run, holding a Common folder) and ~/.mt5 whose D: drive
// is a link to another disk.
struct Home {
  TempFolder dir;
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv user{"USER", "trader"};
  ScopedEnv no_appdata{"APPDATA", std::nullopt};
  ScopedEnv no_prefix{"WINEPREFIX", std::nullopt};
  fs::path wine = dir / ".wine";
  fs::path mt5 = dir / ".mt5";
  fs::path disk = dir / "disk";
  fs::path on_c = mt5 / "drive_c" / "Program Files" / "MetaTrader 5" / "terminal64.exe";
  fs::path on_d = mt5 / "dosdevices" / "d:" / "MT5D" / "terminal64.exe";
  fs::path outside = dir / "apps" / "MT5Z" / "terminal64.exe";
  fs::path z_data =
      mt5 / "drive_c" / "users" / "trader" / "AppData" / "Roaming" / "MetaQuotes" / "Terminal" / "ZZ";

  Home() {
    for (const auto& prefix : {wine, mt5}) {
      fs::create_directories(common_of(prefix, "trader"));
      fs::create_directories(prefix / "dosdevices");
      fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
      fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    }
    fs::create_directories(disk / "MT5D");
    fs::create_directory_symlink(disk, mt5 / "dosdevices" / "d:");
    for (const auto& exe : {on_c, on_d, outside}) write_file(exe, "MZ");
    fs::create_directories(z_data);
  }
};

TEST(WineTerminals, EachTerminalTalksThroughTheCommonFolderOfItsOwnPrefix) {
  Home h;
  std::string mt5_common = common_of(h.mt5, "trader").string();
  struct Case {
    fs::path exe, data;
  };
  for (const Case& c : {Case{h.on_c, {}}, Case{h.on_d, {}}, Case{h.outside, h.z_data}}) {
    EXPECT_EQ(lrv::common_files_dir_of(c.exe.string(), c.data.string()), mt5_common) << c.exe;
  }
  EXPECT_EQ(lrv::chosen_common_dir(h.on_d.string()).value(), mt5_common);
  // Without a terminal the command cannot tell which prefix it means.
  auto unchosen = lrv::chosen_common_dir(std::nullopt);
  ASSERT_FALSE(unchosen.ok());
  EXPECT_NE(unchosen.error().find(h.wine.string()), std::string::npos) << unchosen.error();
  EXPECT_NE(unchosen.error().find(h.mt5.string()), std::string::npos) << unchosen.error();
  EXPECT_EQ(lrv::unchosen_terminal_error(std::nullopt), unchosen.error());
  EXPECT_EQ(lrv::unchosen_terminal_error(h.on_c.string()), std::nullopt);
  // With one prefix left there is nothing to choose.
  fs::remove_all(h.wine);
  EXPECT_EQ(lrv::chosen_common_dir(std::nullopt).value(), mt5_common);
}

TEST(WineTerminals, ACopiedPrefixOffersOnlyTheFoldersOfTheUserWineRunsAs) {
  Home h;
  fs::path copied = h.dir / "copied";
  fs::create_directories(copied / "drive_c" / "users" / "olduser" / "AppData" / "Roaming" / "MetaQuotes");
  EXPECT_EQ(lrv::prefix_roaming_folder(copied.string()), std::nullopt);
  fs::path exe = copied / "drive_c" / "Program Files" / "MT5" / "terminal64.exe";
  write_file(exe, "MZ");
  // Wine makes users/$USER at the terminal's start; the core makes the common folder it will use.
  auto made = lrv::make_common_files_dir_of(exe.string(), {});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), common_of(copied, "trader").string());
  // Names of a prefix in another case are the same folders to Windows.
  fs::path odd = h.dir / "odd";
  fs::create_directories(odd / "drive_c" / "users" / "Trader" / "appdata" / "ROAMING");
  EXPECT_EQ(lrv::prefix_roaming_folder(odd.string()),
            (odd / "drive_c" / "users" / "Trader" / "appdata" / "ROAMING").string());
}

TEST(WineTerminals, AProgramStartsInItsPrefixByTheWindowsPathItKeysItsDataOn) {
  Home h;
  fs::create_directories(h.dir / "bin");
  write_file(h.dir / "bin" / "wine", "#!/bin/sh\n");
  chmod((h.dir / "bin" / "wine").c_str(), 0755);
  ScopedEnv path("PATH", (h.dir / "bin").string());
  struct Case {
    fs::path exe, data;
    std::string windows;
  };
  for (const Case& c :
       {Case{h.on_c, {}, "C:\\Program Files\\MetaTrader 5\\terminal64.exe"},
        Case{h.on_d, {}, "D:\\MT5D\\terminal64.exe"}, Case{h.outside, h.z_data, "Z:" + h.outside.string()}}) {
    auto spec = lrv::program_spec(c.exe.string(), c.data.string(), true);
    ASSERT_TRUE(spec.ok()) << spec.error();
    std::string windows = c.windows;
    for (char& ch : windows) ch = ch == '/' ? '\\' : ch;
    EXPECT_EQ(spec.value().windows_program, windows);
    EXPECT_EQ(spec.value().wine_prefix, h.mt5.string());
    // Start files lie where the prefix's C: drive reaches them, in a folder without spaces.
    auto dir = lrv::start_files_dir(spec.value());
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(dir.value(), (h.mt5 / "drive_c" / ("lorvane-studio-" + std::to_string(geteuid()))).string());
    EXPECT_EQ(lrv::path_argument(spec.value(), dir.value() + "/lrv_tester.ini").value(),
              "C:\\lorvane-studio-" + std::to_string(geteuid()) + "\\lrv_tester.ini");
  }
  // A prefix without Z: reaches nothing outside itself: such a start is refused.
  fs::remove(h.mt5 / "dosdevices" / "z:");
  auto outside = lrv::program_spec(h.outside.string(), h.z_data.string(), true);
  ASSERT_FALSE(outside.ok());
  EXPECT_NE(outside.error().find("no drive of the Wine prefix"), std::string::npos) << outside.error();
  auto inside = lrv::program_spec(h.on_c.string(), {}, true);
  ASSERT_TRUE(inside.ok());
  EXPECT_FALSE(lrv::path_argument(inside.value(), "/tmp/lrv_tester.ini").ok());
}

TEST(WineTerminals, NoTwoRunsShareACommonFolder) {
  TempFolder dir;
  std::string common = (dir / "Common" / "Files").string();
  fs::create_directories(common + "/LRV");
  std::string a = (dir / "A" / "terminal64.exe").string();
  std::string b = (dir / "B" / "terminal64.exe").string();
  lrv::RunEnd import_end{"LRV/lrv_import_done.txt", true};
  lrv::RunEnd m1_end{"LRV/lrv_m1_done.txt", false};
  std::uint64_t start = 1'000;
  ASSERT_TRUE(lrv::claim_common_dir(common, a, import_end, start).ok());
  lrv::run_started(common, getpid());  // a terminal that lives on
  auto second = lrv::claim_common_dir(common, b, import_end, start);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("still uses the common folder"), std::string::npos) << second.error();
  EXPECT_FALSE(lrv::claim_common_dir(common, a, m1_end, start).ok());
  // Not even the same terminal's next import replaces it.
  EXPECT_FALSE(lrv::claim_common_dir(common, a, import_end, start).ok());
  // Its done file ends the run: the one that names it, not one of another run.
  write_file(common + "/LRV/lrv_import_done.txt", "run=1001\r\nOK ticks 2");
  EXPECT_FALSE(lrv::claim_common_dir(common, b, m1_end, start).ok());
  write_file(common + "/LRV/lrv_import_done.txt", "run=1000\r\nOK ticks 2");
  EXPECT_TRUE(lrv::claim_common_dir(common, b, m1_end, start).ok());
  lrv::run_started(common, 0);  // a start that failed ends its run
  EXPECT_TRUE(lrv::claim_common_dir(common, b, m1_end, start).ok());
  lrv::run_started(common, 999'999'999);  // a terminal that is gone
  EXPECT_TRUE(lrv::claim_common_dir(common, a, import_end, start).ok());
}

TEST(WineTerminals, ATerminalReadsOnlyItsOwnSymbolList) {
  TempFolder dir;
  std::string common = (dir / "Files").string();
  fs::create_directories(common);
  std::string a = (dir / "A" / "terminal64.exe").string();
  std::string b = (dir / "B" / "terminal64.exe").string();
  lrv::RunEnd symbols{"lrv_symbols_done.txt", true};
  ASSERT_TRUE(lrv::claim_common_dir(common, a, symbols, 0).ok());
  lrv::run_started(common, 0);
  write_file(common + "/lrv_symbols.csv", "server=A-Live\nEURUSD;Forex\\EURUSD;1\n");
  EXPECT_EQ(lrv::terminal_symbol_list(common, a), common + "/lrv_symbols.csv");
  EXPECT_EQ(lrv::terminal_symbol_list(common, b), std::nullopt);
  // B's run replaces the shared list; A keeps its own.
  ASSERT_TRUE(lrv::claim_common_dir(common, b, symbols, 0).ok());
  lrv::run_started(common, 0);
  write_file(common + "/lrv_symbols.csv", "server=B-Demo\nGBPUSD;Forex\\GBPUSD;1\n");
  EXPECT_FALSE(lrv::symbol_list_is_of(common, a));
  EXPECT_EQ(lrv::terminal_symbol_list(common, b), common + "/lrv_symbols.csv");
  auto own_a = lrv::terminal_symbol_list(common, a);
  ASSERT_TRUE(own_a.has_value());
  EXPECT_EQ(*own_a, lrv::own_symbol_list_path(common, a));
  std::ifstream in_a(*own_a);
  std::string text_a((std::istreambuf_iterator<char>(in_a)), {});
  EXPECT_EQ(text_a, "server=A-Live\nEURUSD;Forex\\EURUSD;1\n");
}

}  // namespace
