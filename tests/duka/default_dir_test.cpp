#include "duka/default_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "temp_folder.h"

using namespace lrv::duka;
using lrv::duka::testing::TempFolder;

namespace {

// Sets or clears an environment variable for one test and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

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
