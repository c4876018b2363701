#include "duka/cache/default_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using namespace lrv::duka;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

TEST(DefaultDir, ChoiceOfTheDocumentsFolder) {
  TempFolder profile, home;
  std::filesystem::create_directories(home.path() / "Documents");
  {
    // USERPROFILE without Documents, HOME with it: HOME's Documents wins.
    ScopedEnv p("USERPROFILE", profile.path().string()), h("HOME", home.path().string());
    auto dir = default_cache_dir();
    ASSERT_TRUE(dir) << dir.error;
    EXPECT_EQ(*dir.value, home.path() / "Documents/LorvaneStudio/DukascopyData");
    EXPECT_TRUE(std::filesystem::is_directory(*dir.value));
  }
  {
    // USERPROFILE without Documents and no HOME: USERPROFILE itself.
    ScopedEnv p("USERPROFILE", profile.path().string()), h("HOME", std::nullopt);
    auto dir = default_cache_dir();
    ASSERT_TRUE(dir) << dir.error;
    EXPECT_EQ(*dir.value, profile.path() / "LorvaneStudio/DukascopyData");
    EXPECT_TRUE(std::filesystem::is_directory(*dir.value));
  }
  {
    std::filesystem::create_directories(profile.path() / "Documents");
    ScopedEnv p("USERPROFILE", profile.path().string()), h("HOME", home.path().string());
    EXPECT_EQ(*default_cache_dir().value, profile.path() / "Documents/LorvaneStudio/DukascopyData");
  }
  {
    ScopedEnv p("USERPROFILE", std::nullopt), h("HOME", std::nullopt);
    EXPECT_EQ(default_cache_dir().error, "cannot resolve home/documents dir");
  }
  {
    ScopedEnv p("USERPROFILE", std::nullopt), h("HOME", (home.path() / "file").string());
    std::ofstream(home.path() / "file") << "x";
    EXPECT_EQ(default_cache_dir().error, "Not a directory (os error 20)");
  }
}
