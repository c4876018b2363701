#include "terminal/experts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/mt5_tree.h"

namespace lrv::discovery {
namespace {

namespace fs = std::filesystem;
using lrv::testing::TempFolder;
using lrv::testing::write_bytes;

std::vector<std::pair<std::string, std::string>> pairs(const std::vector<ExpertEntry>& experts) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : experts) out.emplace_back(e.rel_path, e.name);
  return out;
}

TEST(ListExperts, WalksTheTreeAndSortsWithoutRegardToCase) {
  TempFolder tree;
  fs::path root = tree.path() / "MQL5" / "Experts";
  for (const char* file : {"b.ex5", "A.ex5", "C.ex5", "C.EX5", "C.mq5", "Readme.txt", ".ex5",
                           "Sub/Deep/B.ex5", "Sub/Deep/B.mq5", "Sub/x.y.ex5", "Zed/Last.ex5"}) {
    write_bytes(root / file, "ex5");
  }
  fs::create_directories(root / "folder.ex5");

  auto experts = list_experts(tree.path().string());
  EXPECT_EQ(pairs(experts), (std::vector<std::pair<std::string, std::string>>{{"A", "A"},
                                                                              {"b", "b"},
                                                                              {"C", "C"},
                                                                              {"Sub\\Deep\\B", "B"},
                                                                              {"Sub\\x.y", "x.y"},
                                                                              {"Zed\\Last", "Last"}}));
}

TEST(ListExperts, WalksIntoNoFolderLink) {
  TempFolder tree;
  fs::path root = tree.path() / "MQL5" / "Experts";
  write_bytes(root / "Own" / "E.ex5", "ex5");
  write_bytes(tree.path() / "shared" / "S.ex5", "ex5");
  fs::create_directory_symlink(tree.path() / "shared", root / "Linked");
  fs::create_directory_symlink(root, root / "Own" / "Back");
  fs::create_directory_symlink(root / "Own", root / "Own" / "Again");

  auto experts = list_experts(tree.path().string());
  EXPECT_EQ(pairs(experts), (std::vector<std::pair<std::string, std::string>>{{"Own\\E", "E"}}));
}

TEST(ListExperts, MissingRootGivesAnEmptyList) {
  TempFolder tree;
  EXPECT_TRUE(list_experts(tree.path().string()).empty());
  EXPECT_TRUE(list_experts((tree.path() / "nothing").string()).empty());
}

}  // namespace
}  // namespace lrv::discovery
