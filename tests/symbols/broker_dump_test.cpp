#include "symbols/broker_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/mt5_tree.h"

namespace {

namespace fs = std::filesystem;
using lrv::symbols::debug_broker_symbols;
using lrv::symbols::scan_symbol_names;
using lrv::testing::set_mtime_ms;
using lrv::testing::TempFolder;
using lrv::testing::write_bytes;
using Names = std::vector<std::string>;

std::string nul(std::string_view text) { return std::string(text) + '\0'; }

TEST(ScanSymbolNames, ByteRules) {
  struct Case {
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {nul("EURUSD"), {"EURUSD"}},
      {"\x01\x02" + nul("EURUSD") + "EURUSD", {"EURUSD"}},
      {"xx" + nul("EURUSD"), {"xxEURUSD"}},
      {"EURUSD", {}},
      {nul("E"), {}},
      {nul("E1"), {}},
      {nul("EURUSD") + nul("EURUSD") + nul("GBPUSD"), {"EURUSD", "GBPUSD"}},
      {nul(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")), {"YZ"}},
      {nul("XAU.lrv#1") + "\x01" + nul("US30&b"), {"XAU.lrv#1", "US30&b"}},
      {nul("EUR USD"), {"USD"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_symbol_names(c.bytes), c.names) << c.bytes;
}

TEST(ScanSymbolNames, StopsAtEightNames) {
  std::string bytes;
  for (char c = 'A'; c <= 'J'; ++c) bytes += nul(std::string("S") + c + "X");
  EXPECT_EQ(scan_symbol_names(bytes), (Names{"SAX", "SBX", "SCX", "SDX", "SEX", "SFX", "SGX", "SHX"}));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(DebugBrokerSymbols, NoBasesFolder) {
  TempFolder tree;
  std::string bases = (tree.path() / "bases").string();
  std::string expected = "bases: " + bases + "\n  (bases dir not found)\n\ncandidate files tried: 0\n";
  EXPECT_EQ(debug_broker_symbols(tree.path().string(), ""), expected);
  EXPECT_EQ(debug_broker_symbols(tree.path().string(), "Broker-Demo"), expected);
}

TEST(DebugBrokerSymbols, EmptyBasesFolder) {
  TempFolder tree;
  fs::create_directories(tree.path() / "bases");
  EXPECT_EQ(debug_broker_symbols(tree.path().string(), "  "),
            "bases: " + (tree.path() / "bases").string() + "\n\ncandidate files tried: 0\n");
}

TEST(DebugBrokerSymbols, ListingCandidatesAndDump) {
  TempFolder tree;
  fs::path bases = tree.path() / "bases";
  fs::path named = bases / "Named-Srv";
  fs::path other = bases / "Other";
  write_bytes(named / "symbols.raw", "\x01\x02" + nul("EURUSD") + nul("GBPUSD"));
  fs::create_directories(named / "symbols.dat");  // a folder is no candidate
  write_bytes(named / "Symbols" / "symbols-a.dat", nul("XAUUSD"));
  write_bytes(named / "Symbols" / "Symbols-b.dat", "none");
  std::string ticker(40, 'A');
  ticker[0] = ' ';
  ticker[1] = '\x7f';
  write_bytes(named / "tickers.dat", ticker);
  write_bytes(other / "symbols.dat", "");
  write_bytes(bases / "loose.txt", "x");
  set_mtime_ms(other, 2'000'000'000'000);
  set_mtime_ms(named, 1'000'000'000'000);

  std::string report = debug_broker_symbols(tree.path().string(), " Named-Srv ");
  auto lines = lines_of(report);
  size_t loose = report.find("  dir: loose.txt\n");
  ASSERT_NE(loose, std::string::npos);
  EXPECT_NE(report.substr(loose + 17, 6), "      ");  // a file gets no entries under it
  EXPECT_NE(report.find("      symbols.raw (" + std::to_string(2 + 14) + " bytes)\n"), std::string::npos);

  std::string tried =
      "\ncandidate files tried: 4\n  " + (named / "symbols.raw").string() + " -> 2 names: EURUSD, GBPUSD\n";
  EXPECT_NE(report.find(tried), std::string::npos) << report;
  // The named server's files come first and once; then the other server, newest first.
  size_t a = report.find((named / "Symbols" / "symbols-a.dat").string() + " -> 1 names: XAUUSD\n");
  size_t b = report.find((named / "Symbols" / "Symbols-b.dat").string() + " -> 0 names: \n");
  size_t o = report.find((other / "symbols.dat").string() + " -> 0 names: \n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(o, std::string::npos);
  EXPECT_LT(std::max(a, b), o);

  std::string dump = "\n=== DUMP " + (named / "tickers.dat").string() + " (40 bytes shown) ===\n";
  size_t at = report.find(dump);
  ASSERT_NE(at, std::string::npos) << report;
  std::string row1 = "20 7f";
  for (int i = 0; i < 30; ++i) row1 += " 41";
  row1 += "  |.." + std::string(30, 'A') + "\n";
  std::string row2 = "41 41 41 41 41 41 41 41  |AAAAAAAA\n";
  EXPECT_EQ(report.substr(at + dump.size(), row1.size() + row2.size()), row1 + row2);
  EXPECT_NE(report.find("=== DUMP " + (named / "Symbols" / "symbols-a.dat").string() +
                        " (7 bytes shown) ===\n"
                        "58 41 55 55 53 44 00  |XAUUSD.\n"),
            std::string::npos);
  EXPECT_EQ(report.find("Symbols-b.dat (4"), std::string::npos);
}

TEST(DebugBrokerSymbols, DumpIsBoundedAndEmptyFilesHaveNoRows) {
  TempFolder tree;
  fs::path named = tree.path() / "bases" / "S";
  write_bytes(named / "tickers.dat", std::string(5000, 'x'));
  std::string report = debug_broker_symbols(tree.path().string(), "S");
  EXPECT_NE(report.find("(1024 bytes shown) ===\n"), std::string::npos);
  size_t rows = 0;
  for (size_t at = report.find("  |"); at != std::string::npos; at = report.find("  |", at + 1)) ++rows;
  EXPECT_EQ(rows, 32u);
  write_bytes(named / "tickers.dat", "");
  report = debug_broker_symbols(tree.path().string(), "S");
  EXPECT_TRUE(report.ends_with("(0 bytes shown) ===\n")) << report;
}

TEST(ReadFileHead, TakesOnlyARegularFileThroughNoLink) {
  TempFolder tree;
  write_bytes(tree.path() / "a.dat", "abcdef");
  EXPECT_EQ(lrv::symbols::read_file_head((tree.path() / "a.dat").string(), 4), "abcd");
  fs::create_symlink(tree.path() / "a.dat", tree.path() / "link.dat");
  EXPECT_FALSE(lrv::symbols::read_file_head((tree.path() / "link.dat").string(), 4));
  ASSERT_EQ(mkfifo((tree.path() / "fifo.dat").c_str(), 0600), 0);
  EXPECT_FALSE(lrv::symbols::read_file_head((tree.path() / "fifo.dat").string(), 4));
}

TEST(DebugBrokerSymbols, ServerThatIsNotOneFolderNameIsNotFollowed) {
  TempFolder tree;
  write_bytes(tree.path() / "secret" / "tickers.dat", "hidden");
  fs::create_directories(tree.path() / "data" / "bases");
  std::string report = debug_broker_symbols((tree.path() / "data").string(), "../../secret");
  EXPECT_EQ(report.find("DUMP"), std::string::npos);
  EXPECT_EQ(report.find("hidden"), std::string::npos);
}

}  // namespace
