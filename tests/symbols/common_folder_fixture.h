#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/mt5_tree.h"
#include "tests/support/scoped_env.h"

namespace lrv::testing {

// A temporary APPDATA with the terminals' common folder in it.
class CommonFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appdata_ = std::make_unique<ScopedEnv>("APPDATA", tree_.path().string());
    common_ = tree_.path() / "MetaQuotes" / "Terminal" / "Common" / "Files";
    std::filesystem::create_directories(common_);
  }

  TempFolder tree_;
  std::unique_ptr<ScopedEnv> appdata_;
  std::filesystem::path common_;
};

}  // namespace lrv::testing
