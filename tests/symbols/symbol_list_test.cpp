/*
 * Checks the text rules behind the symbol list without touching any file: which symbol names are
 * accepted, how a name is made fit for a file name, how list text becomes header values and
 * entries, and how a list is written out as JSON. Each test passes a literal and compares the
 * result, so they share no state and may run in any order.
 */
#include "symbols/symbol_list.h"

#include <gtest/gtest.h>

#include "symbols/file_safe_name.h"

namespace {

using lrv::symbols::parse_symbol_list;
using lrv::symbols::SymbolEntry;

TEST(KnownSymbol, ValidityRule) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Surrounding blanks are trimmed before the rule is applied. The two alphabet rows pin the upper
  // length: A to X is 24 characters and passes, A to Y is 25 and fails.
  const Case cases[] = {
      {"EURUSD", true},
      {"  XAUUSD.lrv \n", true},
      {"US30#", true},
      {"a&b+c-d_e", true},
      {"E", false},
      {"EU", true},
      {"1EURUSD", false},
      {"EUR USD", false},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", true},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", false},
      {"EUR/USD", false},
      {"", false},
      {"EURUSD\xc3\xa9", false},
      {"_EUR", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lrv::symbols::is_valid_known_symbol(c.text), c.valid) << c.text;
}

TEST(FileSafeName, ReplacesEveryOtherCharacterOnce) {
  EXPECT_EQ(lrv::symbols::file_safe_name("MetaQuotes-Demo Server"), "MetaQuotes_Demo_Server");
  // The accented letter is two bytes in UTF-8 but gives one underscore, so replacement goes by
  // character, while the three separate characters of "../" give three.
  EXPECT_EQ(lrv::symbols::file_safe_name("a\xc3\xa9z"), "a_z");
  EXPECT_EQ(lrv::symbols::file_safe_name("../x"), "___x");
  EXPECT_EQ(lrv::symbols::file_safe_name(""), "");
}

TEST(SymbolListParse, HeaderAndSymbolLines) {
  auto list = parse_symbol_list(
      "server=Broker-Live\r\nlogin=5555\nEURUSD;Forex\\Majors;1\nGBPUSD;Forex;0\nXAU;Metals;1;x\n"
      "bad;only one\n;;1\n   \nserver =X\nlogin=6666\n");
  ASSERT_TRUE(list.server && list.login);
  EXPECT_EQ(*list.server, "Broker-Live");
  EXPECT_EQ(*list.login, "6666");
  // The watch flag is set by exactly "1" after the second semicolon, so "1;x" leaves XAU
  // unwatched. Lines with fewer than two semicolons are skipped, yet ";;1" still makes an entry
  // with empty texts. "server =X" is no header, and the later login replaces 5555.
  std::vector<SymbolEntry> expected = {{"EURUSD", "Forex\\Majors", true},
                                       {"GBPUSD", "Forex", false},
                                       {"XAU", "Metals", false},
                                       {"", "", true}};
  EXPECT_EQ(list.symbols, expected);
}

TEST(SymbolListParse, EmptyLoginIsNotNullAndDamagedBytesBecomeReplacement) {
  auto list = parse_symbol_list("login=\nEUR\xff;p\xfe;1");
  ASSERT_TRUE(list.login);
  EXPECT_EQ(*list.login, "");
  EXPECT_FALSE(list.server);
  ASSERT_EQ(list.symbols.size(), 1u);
  // Bytes that are not valid UTF-8 turn into U+FFFD, which is EF BF BD when encoded.
  EXPECT_EQ(list.symbols[0].name, "EUR\xef\xbf\xbd");
  EXPECT_EQ(list.symbols[0].path, "p\xef\xbf\xbd");
}

// A script's UTF-8 file may begin with a byte-order mark; the first line is read without it.
TEST(SymbolListParse, LeadingByteOrderMarkIsDropped) {
  auto list = parse_symbol_list("\xEF\xBB\xBFserver=Broker-Live\r\nlogin=5555\r\nUS500;Индексы\\US;1\r\n");
  ASSERT_TRUE(list.server && list.login);
  EXPECT_EQ(*list.server, "Broker-Live");
  EXPECT_EQ(*list.login, "5555");
  EXPECT_EQ(list.symbols, (std::vector<SymbolEntry>{{"US500", "Индексы\\US", true}}));
  // a mark before a first symbol line is dropped the same way; one inside a line stays
  auto bare = parse_symbol_list(
      "\xEF\xBB\xBF"
      "EURUSD;Forex;0\nX\xEF\xBB\xBF;p;1\n");
  EXPECT_EQ(bare.symbols,
            (std::vector<SymbolEntry>{{"EURUSD", "Forex", false}, {"X\xEF\xBB\xBF", "p", true}}));
  // a missing log-in is written as a line of its own that names no login
  auto no_login = parse_symbol_list("server=Broker-Live\nerror=no login\nEURUSD;Forex;1\n");
  EXPECT_FALSE(no_login.login);
  EXPECT_EQ(no_login.failure, "no login");
  EXPECT_EQ(no_login.symbols.size(), 1u);
  EXPECT_FALSE(parse_symbol_list("server=Broker-Live\nlogin=1\n").failure);
}

TEST(SymbolListParse, EmptyAndBinaryFilesGiveNoSymbols) {
  EXPECT_TRUE(parse_symbol_list("").symbols.empty());
  // The explicit length keeps the leading NUL bytes; without it the string would be empty and
  // repeat the check above.
  auto list = parse_symbol_list(std::string("\0\0\x01\x02", 4));
  EXPECT_TRUE(list.symbols.empty());
  EXPECT_FALSE(list.login);
}

TEST(SymbolListAnswer, FieldsInOrder) {
  // The failure text is set here to show that it stays out of the JSON.
  lrv::symbols::SymbolList list{std::nullopt, "1", {{"EURUSD", "Forex", true}}, 42, "no login"};
  EXPECT_EQ(
      lrv::symbols::to_answer(list).dump(),
      R"({"server":null,"login":"1","symbols":[{"name":"EURUSD","path":"Forex","watch":true}],"mtime_ms":42})");
}

}  // namespace
