#include "platform/wine_prefix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using namespace lrv::platform;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, perms);
}

}  // namespace

TEST(WinePrefix, TheFolderAboveDriveC) {
  EXPECT_EQ(wine_prefix_of("/home/u/.mt5/drive_c/Program Files/MetaTrader 5/terminal64.exe"), "/home/u/.mt5");
  EXPECT_EQ(wine_prefix_of("/p/drive_c"), "/p");
  EXPECT_EQ(wine_prefix_of("/p/drive_c/a/../b"), "/p");
  EXPECT_FALSE(wine_prefix_of("/opt/mt5/terminal64.exe").has_value());
  EXPECT_FALSE(wine_prefix_of("drive_c/x").has_value());
}

TEST(WinePrefix, WindowsPathsOfAPrefix) {
  TempFolder dir;
  fs::path prefix = dir / "pfx";
  fs::create_directories(prefix / "drive_c");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink(dir / "elsewhere", prefix / "dosdevices" / "d:");
  std::string p = prefix.string();
  EXPECT_EQ(path_in_prefix("C:\\Program Files\\MetaTrader 5\\terminal64.exe", p),
            (prefix / "drive_c" / "Program Files" / "MetaTrader 5" / "terminal64.exe").string());
  EXPECT_EQ(path_in_prefix("c:/x", p), (prefix / "drive_c" / "x").string());
  EXPECT_EQ(path_in_prefix("Z:\\tmp\\a.ini", p), "/tmp/a.ini");
  EXPECT_EQ(path_in_prefix("D:\\t\\terminal64.exe", p),
            (dir / "elsewhere" / "t" / "terminal64.exe").string());
  EXPECT_FALSE(path_in_prefix("E:\\x", p).has_value());
  EXPECT_FALSE(path_in_prefix("/tmp/x", p).has_value());
  EXPECT_FALSE(path_in_prefix("terminal64.exe", p).has_value());

  EXPECT_EQ(windows_path_in_prefix((prefix / "drive_c" / "Program Files" / "MT5").string(), p),
            "C:\\Program Files\\MT5");
  EXPECT_FALSE(windows_path_in_prefix("/tmp/x", p).has_value());
}

TEST(WinePrefix, AWindowsProgramStartsInThePrefixThatHoldsIt) {
  TempFolder dir;
  write_file(dir / "bin" / "wine", "#!/bin/sh\nprintf '%s\\n' \"$WINEPREFIX\"\n", fs::perms(0755));
  fs::path inside = dir / "home" / ".mt5" / "drive_c" / "Program Files" / "MetaTrader 5" / "terminal64.exe";
  fs::path outside = dir / "opt" / "terminal64.exe";
  write_file(inside, "MZ", fs::perms(0755));
  write_file(outside, "MZ", fs::perms(0755));
  ScopedEnv path("PATH", (dir / "bin").string());
  ScopedEnv prefix("WINEPREFIX", "/somewhere/else");
  ProcessRun run;
  ASSERT_EQ(run_process({inside.string(), {}, false}, true, run), 0);
  EXPECT_EQ(run.output, (dir / "home" / ".mt5").string() + "\n");
  ASSERT_EQ(run_process({outside.string(), {}, false}, true, run), 0);
  EXPECT_EQ(run.output, "/somewhere/else\n");
}

TEST(WinePrefix, WithoutWineAWindowsProgramSaysWineIsNeeded) {
  TempFolder dir;
  write_file(dir / "app.exe", "MZ", fs::perms(0755));
  ScopedEnv path("PATH", (dir / "nowhere").string());
  ProcessRun run;
  int err = run_process({(dir / "app.exe").string(), {}, false}, true, run);
  EXPECT_EQ(err, wine_missing);
  EXPECT_NE(os_error_text(err).find("Wine is needed"), std::string::npos) << os_error_text(err);
  int pid = 0;
  EXPECT_EQ(start_process({(dir / "app.exe").string(), {}, true}, pid), wine_missing);
}
