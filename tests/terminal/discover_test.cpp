#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "terminal/common_folder.h"
#include "terminal/terminal_discovery.h"
#include "terminal/wine_paths.h"
#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"

namespace lrv::discovery {
namespace {

namespace fs = std::filesystem;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

// A Wine-style prefix: drive_c with a roaming folder and program folders.
struct Prefix {
  TempFolder tree;
  fs::path drive_c = tree.path() / "drive_c";
  fs::path appdata = drive_c / "users" / "trader" / "AppData" / "Roaming";
  fs::path terminals = appdata / "MetaQuotes" / "Terminal";
  ScopedEnv env{"APPDATA", appdata.string()};

  fs::path data(const std::string& id) { return terminals / id; }
  void origin(const std::string& id, const std::string& bytes) {
    write_bytes(data(id) / "origin.txt", bytes);
  }
  void program(const std::string& rel) { write_bytes(drive_c / rel, "MZ"); }
  void folder(const std::string& id, const std::string& sub) { fs::create_directories(data(id) / sub); }
};

const TerminalInstance* find(const DiscoveryResult& r, const std::string& id) {
  for (const auto& t : r.instances) {
    if (fs::path(t.data_dir).filename() == id) return &t;
  }
  return nullptr;
}

TEST(DiscoverMt5, WithoutAppdataOrWinePrefixFindsNothing) {
  TempFolder home;
  ScopedEnv env("APPDATA", std::nullopt);
  ScopedEnv no_prefix("WINEPREFIX", std::nullopt);
  ScopedEnv home_env("HOME", home.path().string());
  fs::create_directories(home.path() / "Documents" / "drive_c");
  auto r = discover_mt5();
  EXPECT_TRUE(r.instances.empty());
  EXPECT_FALSE(r.common_files.has_value());
}

TEST(DiscoverMt5, ReadsEachDataFolder) {
  Prefix p;
  p.origin("MT5A", utf16le("C:\\Program Files\\Broker One\\"));
  p.program("Program Files/Broker One/terminal64.exe");
  p.program("Program Files/Broker One/terminal.exe");
  p.folder("MT5A", "MQL5");
  p.folder("MT5A", "MQL4");
  p.folder("MT5A", "Tester");

  p.origin("MT4B", utf16le("C:\\MT4 Broker", false));
  p.program("MT4 Broker/terminal.exe");
  p.folder("MT4B", "MQL4");
  p.folder("MT4B", "Tester");

  p.origin("GONE", utf16le("  C:\\Missing\\Broker Gone  \r\n"));
  p.folder("GONE", "MQL5");

  p.origin("ROOT", utf16le("C:\\"));
  p.origin("BAD", std::string("\x41\xD8", 2));
  p.origin("UTF8", "C:\\Program Files\\Broker One");
  p.origin("Common", utf16le("C:\\Program Files\\Broker One"));
  p.origin("Community", utf16le("C:\\Program Files\\Broker One"));
  p.origin("common", utf16le("C:\\Program Files\\Broker One"));
  p.folder("NOORIGIN", "MQL5");
  write_bytes(p.terminals / "origin.txt", utf16le("C:\\x"));

  auto r = discover_mt5();
  EXPECT_FALSE(r.common_files.has_value());
  ASSERT_EQ(r.instances.size(), 7u);
  EXPECT_EQ(find(r, "Common"), nullptr);
  EXPECT_EQ(find(r, "Community"), nullptr);
  EXPECT_EQ(find(r, "NOORIGIN"), nullptr);

  const auto* a = find(r, "MT5A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->platform, "mt5");
  EXPECT_EQ(a->data_dir, p.data("MT5A").string());
  EXPECT_EQ(a->install_dir, "C:\\Program Files\\Broker One\\");
  EXPECT_EQ(a->terminal_exe, (p.drive_c / "Program Files/Broker One/terminal64.exe").string());
  EXPECT_EQ(a->broker_hint, "Broker One");
  EXPECT_TRUE(a->installed);
  EXPECT_TRUE(a->has_tester);

  const auto* b = find(r, "MT4B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->platform, "mt4");
  EXPECT_EQ(b->terminal_exe, (p.drive_c / "MT4 Broker/terminal.exe").string());
  EXPECT_TRUE(b->installed);
  EXPECT_FALSE(b->has_tester);

  const auto* gone = find(r, "GONE");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->install_dir, "C:\\Missing\\Broker Gone");
  EXPECT_EQ(gone->broker_hint, "Broker Gone");
  EXPECT_FALSE(gone->terminal_exe.has_value());
  EXPECT_FALSE(gone->installed);
  EXPECT_FALSE(gone->has_tester);

  const auto* root = find(r, "ROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->platform, "unknown");
  EXPECT_EQ(root->install_dir, "C:\\");
  EXPECT_FALSE(root->broker_hint.has_value());

  const auto* bad = find(r, "BAD");
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->install_dir.has_value());
  EXPECT_FALSE(bad->terminal_exe.has_value());
  EXPECT_FALSE(bad->broker_hint.has_value());
  EXPECT_FALSE(bad->installed);

  // origin.txt is UTF-16LE text: UTF-8 bytes read as other characters.
  const auto* utf8 = find(r, "UTF8");
  ASSERT_NE(utf8, nullptr);
  ASSERT_TRUE(utf8->install_dir.has_value());
  EXPECT_NE(*utf8->install_dir, "C:\\Program Files\\Broker One");
  EXPECT_FALSE(utf8->installed);

  EXPECT_NE(find(r, "common"), nullptr);
}

TEST(DiscoverMt5, OrdersMt5FirstAndInstalledFirst) {
  Prefix p;
  p.origin("A_mt4_installed", utf16le("C:\\T4"));
  p.folder("A_mt4_installed", "MQL4");
  p.program("T4/terminal.exe");
  p.origin("B_mt5_missing", utf16le("C:\\Nowhere"));
  p.folder("B_mt5_missing", "MQL5");
  p.origin("C_mt5_installed", utf16le("C:\\T5"));
  p.folder("C_mt5_installed", "MQL5");
  p.program("T5/terminal64.exe");
  p.origin("D_unknown_missing", utf16le("C:\\Nowhere"));
  p.origin("E_mt5_installed", utf16le("C:\\T5"));
  p.folder("E_mt5_installed", "MQL5");

  auto r = discover_mt5();
  std::vector<std::string> order;
  for (const auto& t : r.instances) order.push_back(fs::path(t.data_dir).filename().string());
  EXPECT_EQ(order, (std::vector<std::string>{"C_mt5_installed", "E_mt5_installed", "B_mt5_missing",
                                             "A_mt4_installed", "D_unknown_missing"}));
}

TEST(DiscoverMt5, AnswersTheCommonFolderWhenItExists) {
  Prefix p;
  fs::create_directories(p.terminals / "Common" / "Files");
  auto r = discover_mt5();
  EXPECT_EQ(r.common_files, (p.terminals / "Common" / "Files").string());
  EXPECT_TRUE(r.instances.empty());
}

TEST(DiscoverMt5, MatchesInstallFoldersWithoutRegardToCase) {
  Prefix p;
  p.origin("X", utf16le("c:\\PROGRAM FILES\\broker one"));
  p.folder("X", "MQL5");
  p.program("Program Files/Broker One/terminal64.exe");
  auto r = discover_mt5();
  ASSERT_EQ(r.instances.size(), 1u);
  EXPECT_EQ(r.instances[0].terminal_exe, (p.drive_c / "Program Files/Broker One/terminal64.exe").string());
  EXPECT_EQ(r.instances[0].broker_hint, "broker one");
}

TEST(BrokerHint, IsTheLastNormalComponent) {
  struct Case {
    std::string dir;
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {"C:\\Terminals\\Broker X\\", "Broker X"},
      {"C:\\Terminals\\Broker X", "Broker X"},
      {"C:/Terminals/Broker X/", "Broker X"},
      {"C:\\Terminals\\Broker X\\.", "Broker X"},
      {"C:\\Terminals\\..", std::nullopt},
      {"C:\\", std::nullopt},
      {"C:", std::nullopt},
      {"\\", std::nullopt},
      {"\\\\server\\share\\", std::nullopt},
      {"\\\\server\\share\\MT5", "MT5"},
      {"/opt/mt5/", "mt5"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(broker_hint_of(c.dir), c.hint) << c.dir;
}

TEST(NativePath, MapsDrivesThroughTheWinePrefix) {
  TempFolder tree;
  fs::path near = tree.path() / "drive_c" / "users" / "u";
  fs::create_directories(near);
  fs::create_directories(tree.path() / "elsewhere" / "MT5");
  fs::create_directories(tree.path() / "dosdevices");
  fs::create_directory_symlink(tree.path() / "elsewhere", tree.path() / "dosdevices" / "d:");
  ScopedEnv prefix("WINEPREFIX", std::nullopt);
  ScopedEnv home("HOME", (tree.path() / "nohome").string());

  EXPECT_EQ(native_path_of("C:\\Program Files\\X", near), tree.path() / "drive_c" / "Program Files" / "X");
  EXPECT_EQ(native_path_of("D:\\mt5", near), tree.path() / "dosdevices" / "d:" / "MT5");
  EXPECT_EQ(native_path_of("/opt/mt5/terminal64.exe", near), fs::path("/opt/mt5/terminal64.exe"));
  EXPECT_FALSE(native_path_of("E:\\x", near).has_value());
  EXPECT_FALSE(native_path_of("relative\\x", near).has_value());
  EXPECT_FALSE(native_path_of("\\\\server\\share\\x", near).has_value());
  EXPECT_EQ(native_path_of("C:\\a\\..\\..\\..\\b", near), tree.path() / "drive_c" / "b");
}

TEST(DiscoveredTerminal, AcceptsOnlyTheExecutableOfAFoundTerminal) {
  Prefix p;
  p.origin("T", utf16le("C:\\Broker"));
  p.folder("T", "MQL5");
  p.program("Broker/terminal64.exe");
  p.program("Broker/other.exe");
  fs::path exe = p.drive_c / "Broker" / "terminal64.exe";

  auto found = discovered_terminal(exe.string());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->data_dir, p.data("T").string());
  EXPECT_TRUE(discovered_terminal((p.drive_c / "Broker" / "." / "terminal64.exe").string()).has_value());
  EXPECT_FALSE(discovered_terminal((p.drive_c / "Broker" / "other.exe").string()).has_value());
  EXPECT_FALSE(discovered_terminal("/bin/sh").has_value());
  EXPECT_FALSE(discovered_terminal("").has_value());
}

}  // namespace
}  // namespace lrv::discovery

namespace lrv::discovery {
namespace {

// A home folder with Wine prefixes and no APPDATA, as a Linux session has.
struct WineHome {
  TempFolder home;
  ScopedEnv no_appdata{"APPDATA", std::nullopt};
  ScopedEnv no_prefix{"WINEPREFIX", std::nullopt};
  ScopedEnv home_env{"HOME", home.path().string()};
  ScopedEnv user{"USER", "trader"};

  fs::path prefix(const std::string& name, bool registry = true) {
    fs::path p = home.path() / name;
    fs::create_directories(p / "drive_c" / "users" / "Public");
    if (registry) write_bytes(p / "system.reg", "WINE REGISTRY Version 2");
    return p;
  }
  static fs::path roaming(const fs::path& prefix, const std::string& user = "trader") {
    return prefix / "drive_c" / "users" / user / "AppData" / "Roaming";
  }
  // A terminal data folder in a roaming folder whose origin names a folder of drive C.
  static fs::path stub(const fs::path& prefix, const std::string& id, const std::string& install,
                       const std::string& user = "trader") {
    fs::path data = roaming(prefix, user) / "MetaQuotes" / "Terminal" / id;
    std::string windows = install;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    write_bytes(data / "origin.txt", utf16le("C:\\" + windows));
    write_bytes(prefix / "drive_c" / install / "terminal64.exe", "MZ");
    fs::create_directories(data / "MQL5");
    return data;
  }
  // An install folder that keeps its data beside the program.
  static fs::path portable(const fs::path& prefix, const std::string& name) {
    fs::path dir = prefix / "drive_c" / "Program Files" / name;
    write_bytes(dir / "terminal64.exe", "MZ");
    fs::create_directories(dir / "MQL5" / "Experts");
    fs::create_directories(dir / "Config");
    fs::create_directories(dir / "Tester");
    return dir;
  }
};

std::vector<std::string> data_dirs(const DiscoveryResult& r) {
  std::vector<std::string> out;
  for (const auto& t : r.instances) out.push_back(t.data_dir);
  return out;
}

TEST(DiscoverMt5, WithoutAppdataLooksInEveryWinePrefixOfTheHome) {
  WineHome w;
  fs::path wine = w.prefix(".wine");
  fs::path mt5 = w.prefix(".mt5", false);
  fs::path other = w.prefix("Broker Prefix");
  fs::path not_prefix = w.prefix("Photos", false);
  TempFolder elsewhere;
  fs::path env_prefix = elsewhere.path() / "pfx";
  fs::create_directories(env_prefix / "drive_c");
  ScopedEnv prefix_env("WINEPREFIX", env_prefix.string());

  fs::path a = WineHome::stub(env_prefix, "AAAA", "MT5 A");
  fs::path b = WineHome::stub(wine, "BBBB", "MT5 B", "someone");
  fs::path c = WineHome::portable(mt5, "MetaTrader 5");
  fs::path d = WineHome::stub(other, "DDDD", "MT5 D");
  WineHome::stub(not_prefix, "EEEE", "MT5 E");
  fs::create_directories(WineHome::roaming(mt5) / "MetaQuotes" / "Terminal" / "Common" / "Files");
  fs::create_directories(WineHome::roaming(wine, "someone") / "MetaQuotes" / "Terminal" / "Common" / "Files");

  auto r = discover_mt5();
  // Wine runs every program as $USER: another user's data folder (a copied prefix) is never used.
  EXPECT_EQ(data_dirs(r), (std::vector<std::string>{a.string(), d.string(), c.string()}));
  EXPECT_TRUE(fs::is_directory(b));
  ASSERT_EQ(r.instances.size(), 3u);
  const auto& portable = r.instances[2];
  EXPECT_EQ(portable.terminal_exe, (c / "terminal64.exe").string());
  EXPECT_EQ(portable.install_dir, "C:\\Program Files\\MetaTrader 5");
  EXPECT_EQ(portable.broker_hint, "MetaTrader 5");
  EXPECT_TRUE(portable.installed);
  EXPECT_TRUE(portable.has_tester);
  EXPECT_EQ(portable.platform, "mt5");
  EXPECT_EQ(r.instances[0].terminal_exe, (env_prefix / "drive_c" / "MT5 A" / "terminal64.exe").string());
  // The common folder is the one in the first terminal's own prefix: there is none in $WINEPREFIX.
  EXPECT_FALSE(r.common_files.has_value());
  EXPECT_EQ(common_files_dir(),
            (WineHome::roaming(mt5) / "MetaQuotes" / "Terminal" / "Common" / "Files").string());
  EXPECT_EQ(common_files_dir_of(portable.terminal_exe.value()),
            (WineHome::roaming(mt5) / "MetaQuotes" / "Terminal" / "Common" / "Files").string());
}

TEST(DiscoverMt5, APortableInstallIsItsOwnDataFolderOnce) {
  // Under Wine, Program Files is writable: the terminal keeps its data beside itself and the
  // AppData folder holds only a stub.
  WineHome w;
  fs::path wine = w.prefix(".wine");
  fs::path stub = WineHome::stub(wine, "F1F1", "Program Files/MetaTrader 5");
  fs::path install = WineHome::portable(wine, "MetaTrader 5");
  fs::path plain = WineHome::stub(wine, "A0A0", "Program Files/Plain");
  auto r = discover_mt5();
  EXPECT_EQ(data_dirs(r), (std::vector<std::string>{plain.string(), install.string()}));
  ASSERT_EQ(r.instances.size(), 2u);
  EXPECT_EQ(r.instances[1].install_dir, "C:\\Program Files\\MetaTrader 5");
  EXPECT_TRUE(r.instances[1].has_tester);
  EXPECT_FALSE(r.instances[0].has_tester);
  EXPECT_EQ(discovered_terminal((install / "terminal64.exe").string())->data_dir, install.string());
  (void)stub;
}

TEST(DiscoverMt5, AppdataKeepsItsMeaning) {
  WineHome w;
  fs::path wine = w.prefix(".wine");
  WineHome::stub(wine, "W1W1", "MT5 W");
  Prefix p;
  p.origin("MT5A", utf16le("C:\\Program Files\\Broker One"));
  p.program("Program Files/Broker One/terminal64.exe");
  auto r = discover_mt5();
  EXPECT_EQ(data_dirs(r), (std::vector<std::string>{p.data("MT5A").string()}));
}

}  // namespace
}  // namespace lrv::discovery
