#include <gtest/gtest.h>

#include "history/export_script.h"
#include "symbols/export_symbols_script.h"
#include "tester/import_script.h"
#include "tests/fake_terminal/code_page.h"

namespace {

using lrv::fake::CodePage;

// The core writes and reads the exchange files as UTF-8; every script must open them so.
TEST(ScriptCodePage, EveryScriptOpensItsFilesAsUtf8) {
  for (std::string_view text : {lrv::history::import_script_text(), lrv::history::export_script_text(),
                                lrv::history::export_symbols_script_text()}) {
    EXPECT_EQ(lrv::fake::source_code_page(text), CodePage::utf8) << text.substr(0, 120);
  }
}

// FileOpen reads and writes UTF-8 only with FILE_ANSI and CP_UTF8 together: without FILE_ANSI a
// text file is Unicode whatever code page is passed.
TEST(ScriptCodePage, TheFakeTellsTheCodePageAsFileOpenTakesItsFlags) {
  struct Case {
    const char* source;
    CodePage page;
  } cases[] = {
      {"int h = FileOpen(f, FILE_TXT | FILE_ANSI);\n", CodePage::ansi},
      {"a = FileOpen(f, FILE_TXT | FILE_ANSI, '\\t', CP_UTF8);\nb = FileOpen(g, FILE_TXT | FILE_ANSI);\n",
       CodePage::ansi},
      {"a = FileOpen(f, FILE_TXT | FILE_ANSI,\n   '\\t', CP_UTF8);\n", CodePage::utf8},
      {"a = FileOpen(f, FILE_TXT, '\\t', CP_UTF8);\n", CodePage::utf16},
      {"a = FileOpen(f, FILE_TXT | FILE_ANSI, '\\t', CP_UTF8);\nb = FileOpen(g, FILE_TXT | FILE_UNICODE, "
       "'\\t', "
       "CP_UTF8);\n",
       CodePage::utf16},
      {"void OnStart() {}\n", CodePage::ansi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lrv::fake::source_code_page(c.source), c.page) << c.source;
  }
}

TEST(ScriptCodePage, TheFakeActsOutEachCodePage) {
  const std::string name = "Индексы";
  EXPECT_EQ(lrv::fake::read_in_code_page(name, CodePage::utf8), name);
  std::string garbled = lrv::fake::read_in_code_page(name, CodePage::ansi);
  EXPECT_NE(garbled, name);
  EXPECT_EQ(lrv::fake::write_in_code_page(garbled, CodePage::ansi), name);
  EXPECT_EQ(lrv::fake::write_in_code_page(name, CodePage::ansi), "???????");
  EXPECT_EQ(lrv::fake::write_in_code_page("Zürich", CodePage::ansi), "Z\xFCrich");

  // Unicode files are UTF-16LE after FF FE; a UTF-8 file read so is no longer its text.
  EXPECT_EQ(lrv::fake::write_in_code_page("a\xC3\xBC", CodePage::utf16), std::string("\xFF\xFE"
                                                                                     "a\0\xFC\0",
                                                                                     6));
  EXPECT_EQ(
      lrv::fake::read_in_code_page(lrv::fake::write_in_code_page(name, CodePage::utf16), CodePage::utf16),
      name);
  EXPECT_NE(lrv::fake::read_in_code_page("symbol=EURUSD\n", CodePage::utf16).find("symbol="), 0u);
}

// FileWriteString adds the CR that a text file's LF lacks.
TEST(ScriptCodePage, TextFilesGetCrBeforeLf) {
  EXPECT_EQ(lrv::fake::write_text_file("a\nb\r\nc\n", CodePage::utf8), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(lrv::fake::write_text_file("\n", CodePage::utf8), "\r\n");
  EXPECT_EQ(lrv::fake::write_text_file("OK ticks 3", CodePage::utf8), "OK ticks 3");
}

}  // namespace
