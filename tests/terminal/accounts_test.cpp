#include "terminal/accounts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/mt5_tree.h"

namespace lrv::discovery {
namespace {

namespace fs = std::filesystem;
using lrv::testing::set_mtime_ms;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

constexpr std::uint64_t day = 86'400'000;
constexpr std::uint64_t now = 1'750'000'000'000;

TEST(AccountInLine, ReadsLoginAndServer) {
  struct Case {
    std::string line;
    std::optional<std::pair<std::string, std::string>> account;
  };
  const Case cases[] = {
      {"CS 0 12:00:01 Network '123': authorized on Example-Demo through access point 2",
       std::pair<std::string, std::string>{"123", "Example-Demo"}},
      {"'123': authorized on Srv", std::pair<std::string, std::string>{"123", "Srv"}},
      {"x 'a42': authorized on  Spaced Server  through y",
       std::pair<std::string, std::string>{"42", "Spaced Server"}},
      {"'abc': authorized on X", std::nullopt},
      {"'123': authorized on  through Y", std::nullopt},
      {"'123': authorized on ", std::nullopt},
      {"'123' authorized on X", std::nullopt},
      {"no marker at all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(account_in_line(c.line), c.account) << c.line;
}

struct Logs {
  TempFolder tree;
  fs::path dir = tree.path() / "logs";
  void log(const std::string& name, const std::string& text, std::uint64_t mtime) {
    write_bytes(dir / name, utf16le(text));
    set_mtime_ms(dir / name, mtime);
  }
};

TEST(ListAccounts, KeepsTheNewestTimePerLoginAndServer) {
  Logs logs;
  logs.log("20250101.log", "'111': authorized on Alpha through a\r\n'222': authorized on Beta\r\n",
           now - 10 * day);
  logs.log("20250102.log", "'111': authorized on Alpha\r\n'111': authorized on Gamma through b",
           now - 2 * day);
  logs.log("old.LOG", "'999': authorized on Skip", now);
  logs.log("notes.txt", "'998': authorized on Skip", now);
  write_bytes(logs.dir / "broken.log", std::string("\xFF\xFE\x00\xD8", 4));

  auto accounts = list_accounts_at(logs.tree.path().string(), now);
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts[2].login, "222");
  EXPECT_EQ(accounts[2].server, "Beta");
  EXPECT_EQ(accounts[2].last_seen_ms, now - 10 * day);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(accounts[i].login, "111");
    EXPECT_EQ(accounts[i].last_seen_ms, now - 2 * day);
  }
  EXPECT_NE(accounts[0].server, accounts[1].server);
}

TEST(ListAccounts, ReadsOnlyTheLastFourMebibytesOfAJournal) {
  Logs logs;
  std::string filler;
  while (filler.size() < (std::size_t{2} << 20) + 100) filler += "Experts\texpert says hello again\r\n";
  logs.log("20250103.log", "'111': authorized on Early\r\n" + filler + "'222': authorized on Late\r\n", now);
  ASSERT_GT(fs::file_size(logs.dir / "20250103.log"), std::uintmax_t{4} << 20);
  auto accounts = list_accounts_at(logs.tree.path().string(), now);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].login, "222");
  EXPECT_EQ(accounts[0].server, "Late");
}

TEST(ListAccounts, AnswersOnlyRecentOnesWhenThereAreAny) {
  Logs logs;
  std::string recent, old;
  for (int i = 0; i < 3; ++i)
    recent.append("'").append(std::to_string(100 + i)).append("': authorized on R\n");
  for (int i = 0; i < 9; ++i) old.append("'").append(std::to_string(200 + i)).append("': authorized on O\n");
  logs.log("recent.log", recent, now - 59 * day);
  logs.log("old.log", old, now - 61 * day);
  auto accounts = list_accounts_at(logs.tree.path().string(), now);
  ASSERT_EQ(accounts.size(), 3u);
  for (const auto& a : accounts) EXPECT_EQ(a.server, "R");
}

TEST(ListAccounts, FallsBackToTheFiveLastSeen) {
  Logs logs;
  for (int i = 0; i < 7; ++i) {
    std::string n = std::to_string(i);
    logs.log(std::string("l").append(n).append(".log"),
             std::string("'").append(std::to_string(10 + i)).append("': authorized on S"),
             now - (70 + i) * day);
  }
  auto accounts = list_accounts_at(logs.tree.path().string(), now);
  ASSERT_EQ(accounts.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(accounts[i].login, std::to_string(10 + i));
}

TEST(ListAccounts, MissingLogsFolderGivesNothing) {
  TempFolder tree;
  EXPECT_TRUE(list_accounts_at(tree.path().string(), now).empty());
  EXPECT_TRUE(list_accounts((tree.path() / "none").string()).empty());
}

}  // namespace
}  // namespace lrv::discovery
