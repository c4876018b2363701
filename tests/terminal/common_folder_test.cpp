#include "terminal/common_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

TEST(CommonFolder, ComesFromAppdataWhenItExists) {
  TempFolder dir;
  std::string common = dir / "Roaming/MetaQuotes/Terminal/Common/Files";
  {
    ScopedEnv appdata("APPDATA", (dir / "Roaming").c_str());
    EXPECT_EQ(lrv::common_files_dir(), std::nullopt);
    EXPECT_EQ(lrv::chosen_lrv_dir(std::nullopt).value(), std::nullopt);
    std::filesystem::create_directories(dir / "Roaming/MetaQuotes/Terminal/Common");
    std::ofstream(common) << "a file, not a folder";
    EXPECT_EQ(lrv::common_files_dir(), std::nullopt);
    std::filesystem::remove(common);
    std::filesystem::create_directories(common);
    EXPECT_EQ(lrv::common_files_dir(), common);
    EXPECT_EQ(lrv::chosen_lrv_dir(std::nullopt).value(), common + "/LRV");
    EXPECT_FALSE(std::filesystem::exists(common + "/LRV"));
  }
  {
    ScopedEnv appdata("APPDATA", (dir / "Roaming/").c_str());
    EXPECT_EQ(lrv::common_files_dir(), common);
  }
  {
    std::filesystem::create_directories(dir / "Link");
    std::filesystem::create_directory_symlink(dir / "Roaming/MetaQuotes", dir / "Link/MetaQuotes");
    ScopedEnv appdata("APPDATA", (dir / "Link").c_str());
    EXPECT_EQ(lrv::common_files_dir(), dir / "Link/MetaQuotes/Terminal/Common/Files");
  }
  {
    ScopedEnv appdata("APPDATA", std::nullopt);
    EXPECT_EQ(lrv::common_files_dir(), std::nullopt);
  }
  {
    ScopedEnv appdata("APPDATA", (dir / "Roaming\xFF").c_str());
    EXPECT_EQ(lrv::common_files_dir(), std::nullopt);
  }
}
