#include "symbols/symbols_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "symbols/known_symbol.h"
#include "tests/symbols/common_folder_fixture.h"

namespace {

namespace fs = std::filesystem;
using lrv::symbols::read_symbols_export;
using lrv::testing::read_bytes;
using lrv::testing::set_mtime_ms;
using lrv::testing::write_bytes;

constexpr std::uint64_t t0 = 1'700'000'000'000;

class SymbolsRead : public lrv::testing::CommonFolderTest {
 protected:
  fs::path list() const { return common_ / "lrv_symbols.csv"; }
  void write_list(std::string_view text, std::uint64_t mtime) {
    write_bytes(list(), text);
    set_mtime_ms(list(), mtime);
  }
  // The done file the export script writes once its list is in place.
  void write_done(std::uint64_t run, std::uint64_t mtime) {
    write_bytes(common_ / "lrv_symbols_done.txt", "run=" + std::to_string(run) + "\r\n");
    set_mtime_ms(common_ / "lrv_symbols_done.txt", mtime);
  }
};

// A run reads the list its done file followed; for 0, the list there is read.
TEST_F(SymbolsRead, ARunReadsTheListItsDoneFileFollowed) {
  write_list("server=S\nlogin=1\nEURUSD;F;1\n", t0);
  EXPECT_FALSE(read_symbols_export(t0, std::nullopt));  // the run has not ended
  write_done(t0, t0);
  auto got = read_symbols_export(t0, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mtime_ms, t0);
  EXPECT_FALSE(read_symbols_export(t0 + 1, std::nullopt));
  EXPECT_FALSE(read_symbols_export(t0 - 1, std::nullopt));
  EXPECT_TRUE(read_symbols_export(0, std::nullopt));
  // A later run that writes the list (an import) leaves the done file as it was.
  write_list("server=S\nEURUSD;F;1\nGBPUSD;F;1\n", t0 + 1);
  EXPECT_FALSE(read_symbols_export(t0, std::nullopt));
  EXPECT_TRUE(read_symbols_export(0, std::nullopt));
}

// A done file that names the run and, in place of the list, why it is not there ends the wait with
// that failure, whether the page expects a login or not; another run's failure is not this run's.
TEST_F(SymbolsRead, ADoneFileNamingAFailureEndsTheWait) {
  write_bytes(
      common_ / "lrv_symbols_done.txt",
      "run=" + std::to_string(t0) + "\r\nerror=the symbol list cannot be moved into place (error 5004)\r\n");
  for (const std::optional<std::string>& login :
       {std::optional<std::string>(), std::optional<std::string>("42")}) {
    auto answer = lrv::symbols::symbols_export_answer(t0, login);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(
        answer.error(),
        "the terminal exited without writing its symbol list: the symbol list cannot be moved into place "
        "(error 5004)");
    auto other = lrv::symbols::symbols_export_answer(t0 + 1, login);
    ASSERT_TRUE(other.ok()) << other.error();
    EXPECT_FALSE(other.value());
  }
}

// Two runs in turn: the second's list and done file are never the first's result, neither is the
// login's copy the second's list left.
TEST_F(SymbolsRead, ALaterRunsListIsNotAnEarlierRunsResult) {
  write_list("server=S\nlogin=42\nSECOND;F;1\n", t0 + 9'000);
  write_done(t0 + 5'000, t0 + 9'000);
  ASSERT_TRUE(read_symbols_export(t0 + 5'000, "42"));  // saves the login's copy
  for (const std::optional<std::string>& login :
       {std::optional<std::string>(), std::optional<std::string>("42")}) {
    EXPECT_FALSE(read_symbols_export(t0, login));
    auto answer = lrv::symbols::symbols_export_answer(t0, login);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_FALSE(answer.value());
  }
}

// The script's failure in place of the login reaches the page as the command's error, whether
// the page expects a login or not; a list, an older failure or a saved copy answer as before.
TEST_F(SymbolsRead, TheScriptsFailureIsTheAnswersError) {
  using lrv::symbols::symbols_export_answer;
  write_list("server=S\nerror=no login\nEURUSD;F;1\n", t0);
  write_done(t0, t0);
  for (const std::optional<std::string>& login :
       {std::optional<std::string>(), std::optional<std::string>("42")}) {
    auto answer = symbols_export_answer(t0, login);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "no login");
    auto older = symbols_export_answer(t0 + 1, login);
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older.value());
  }
  write_bytes(common_ / "lrv_symbols_42.csv", "server=S\nlogin=42\nGBPUSD;F;1\n");
  set_mtime_ms(common_ / "lrv_symbols_42.csv", t0);
  auto copy = symbols_export_answer(t0, "42");
  ASSERT_TRUE(copy.ok()) << copy.error();
  ASSERT_TRUE(copy.value());
  EXPECT_EQ(copy.value()->symbols[0].name, "GBPUSD");
  write_list("server=S\nlogin=7\nEURUSD;F;1\n", t0);
  auto other = symbols_export_answer(t0, "8");
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other.value());
  auto plain = symbols_export_answer(t0, std::nullopt);
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(plain.value());
  EXPECT_EQ(plain.value()->login, "7");
}

TEST_F(SymbolsRead, MissingFolderOrFileAnswersNull) {
  EXPECT_FALSE(read_symbols_export(0, std::nullopt));
  fs::remove_all(common_);
  EXPECT_FALSE(read_symbols_export(0, "1"));
}

TEST_F(SymbolsRead, TakesOnlyARegularFileOfBoundedSizeInTheFolderItself) {
  ASSERT_EQ(mkfifo(list().c_str(), 0600), 0);
  EXPECT_FALSE(read_symbols_export(0, std::nullopt));
  fs::remove(list());
  write_bytes(tree_.path() / "elsewhere.csv", "server=S\nlogin=1\nEURUSD;F;1\n");
  fs::create_symlink(tree_.path() / "elsewhere.csv", list());
  EXPECT_FALSE(read_symbols_export(0, std::nullopt));
  fs::remove(list());
  // A sparse list of 40 MiB is no list, refused by its size before it is read.
  write_list("server=S\nlogin=1\nEURUSD;F;1\n", t0);
  fs::resize_file(list(), std::uintmax_t{40} << 20);
  EXPECT_FALSE(read_symbols_export(0, std::nullopt));
}

TEST_F(SymbolsRead, AKnownSymbolIsNoLinkAndNoFifo) {
  write_bytes(tree_.path() / "elsewhere.txt", "GBPUSD");
  fs::create_symlink(tree_.path() / "elsewhere.txt", common_ / "lrv_known_Srv.txt");
  EXPECT_FALSE(lrv::symbols::read_known_symbol("Srv"));
  ASSERT_EQ(mkfifo((common_ / "lrv_known_Other.txt").c_str(), 0600), 0);
  EXPECT_FALSE(lrv::symbols::read_known_symbol("Other"));
}

TEST_F(SymbolsRead, ExpectedLoginMustMatchExactly) {
  write_list("server=S\nlogin=123456\nEURUSD;F;1\n", t0);
  EXPECT_FALSE(read_symbols_export(0, "12345"));
  EXPECT_FALSE(read_symbols_export(0, "123457"));
  auto got = read_symbols_export(0, "  123456 ");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got->login, "123456");
  write_list("server=S\nEURUSD;F;1\n", t0);  // as the import script writes it
  EXPECT_FALSE(read_symbols_export(0, "123456x"));
}

TEST_F(SymbolsRead, AcceptedReadSavesTheLoginCopyAndKnownSymbol) {
  write_list("server=Broker Live-1\nlogin=77\nGBPUSD;F;0\nEURUSD;F;1\n", t0);
  ASSERT_TRUE(read_symbols_export(0, std::nullopt));
  EXPECT_EQ(read_bytes(common_ / "lrv_symbols_77.csv"), read_bytes(list()));
  EXPECT_EQ(read_bytes(common_ / "lrv_known_Broker_Live_1.txt"), "GBPUSD");
  EXPECT_TRUE(lrv::symbols::has_known_symbol(" Broker Live-1 "));
}

TEST_F(SymbolsRead, EmptyLoginMakesACopyWithAnEmptyName) {
  write_list("login=\n", t0);
  auto got = read_symbols_export(0, std::nullopt);
  ASSERT_TRUE(got && got->login);
  EXPECT_TRUE(fs::exists(common_ / "lrv_symbols_.csv"));
}

TEST_F(SymbolsRead, EmptyFile) {
  write_list("", t0);
  write_done(t0, t0);
  auto got = read_symbols_export(t0, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->server);
  EXPECT_FALSE(got->login);
  EXPECT_TRUE(got->symbols.empty());
  EXPECT_FALSE(read_symbols_export(t0, "1"));
}

TEST_F(SymbolsRead, CopyIsAnsweredForACachedLoad) {
  write_bytes(common_ / "lrv_symbols_42.csv", "server=S\nlogin=42\nOLD;F;1\n");
  set_mtime_ms(common_ / "lrv_symbols_42.csv", t0);
  write_list("server=S\nlogin=99\nNEW;F;1\n", t0 + 10'000);
  auto got = read_symbols_export(0, "42");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->symbols.at(0).name, "OLD");
  EXPECT_EQ(got->mtime_ms, t0);
}

TEST_F(SymbolsRead, RefreshReadsTheNewExportNotAnOlderCopy) {
  write_bytes(common_ / "lrv_symbols_42.csv", "server=S\nlogin=42\nOLD;F;1\n");
  set_mtime_ms(common_ / "lrv_symbols_42.csv", t0);
  // No new export yet: nothing, rather than the old copy.
  EXPECT_FALSE(read_symbols_export(t0 + 5000, "42"));
  write_list("server=S\nlogin=42\nNEW;F;1\n", t0 + 10'000);
  write_done(t0 + 5000, t0 + 10'000);
  auto got = read_symbols_export(t0 + 5000, "42");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->symbols.at(0).name, "NEW");
  EXPECT_EQ(read_bytes(common_ / "lrv_symbols_42.csv"), read_bytes(list()));
}

TEST_F(SymbolsRead, KnownSymbolFileContents) {
  struct Case {
    const char* content;
    bool known;
  };
  const Case cases[] = {{"XAUUSD.lrv", true},
                        {" EURUSD\n", true},
                        {"1ABC", false},
                        {"E", false},
                        {"ABCDEFGHIJKLMNOPQRSTUVWXY", false},
                        {"EUR USD", false},
                        {"\xff\xfe", false}};
  for (const Case& c : cases) {
    write_bytes(common_ / "lrv_known_Srv.txt", c.content);
    EXPECT_EQ(lrv::symbols::has_known_symbol("Srv"), c.known) << c.content;
  }
  EXPECT_FALSE(lrv::symbols::has_known_symbol("  "));
  EXPECT_FALSE(lrv::symbols::has_known_symbol("Other"));
}

TEST_F(SymbolsRead, WriteKnownSymbolTrimsAndSkipsBlanks) {
  lrv::symbols::write_known_symbol(" Srv ", "  GBPUSD ");
  EXPECT_EQ(read_bytes(common_ / "lrv_known_Srv.txt"), "GBPUSD");
  lrv::symbols::write_known_symbol("", "EURUSD");
  lrv::symbols::write_known_symbol("Empty", " ");
  EXPECT_FALSE(fs::exists(common_ / "lrv_known_Empty.txt"));
  EXPECT_FALSE(fs::exists(common_ / "lrv_known_.txt"));
}

TEST_F(SymbolsRead, ClearSymbolsCacheCountsOnlyItsFiles) {
  for (const char* name : {"lrv_symbols.csv", "lrv_symbols_1.csv", "lrv_symbols_2.csv", "lrv_known_S.txt",
                           "lrv_symbols_debug.txt", "LRV_known_S.txt", "Lrv_symbols_3.csv", "other.csv"}) {
    write_bytes(common_ / name, "x");
  }
  fs::create_directories(common_ / "lrv_known_dir.txt");
  fs::create_directories(common_ / "LRV");
  write_bytes(common_ / "LRV" / "lrv_symbols_4.csv", "x");
  EXPECT_EQ(lrv::symbols::clear_symbols_cache(), 4u);
  for (const char* kept : {"lrv_symbols_debug.txt", "LRV_known_S.txt", "Lrv_symbols_3.csv", "other.csv",
                           "lrv_known_dir.txt", "LRV/lrv_symbols_4.csv"}) {
    EXPECT_TRUE(fs::exists(common_ / kept)) << kept;
  }
  EXPECT_EQ(lrv::symbols::clear_symbols_cache(), 0u);
}

}  // namespace
