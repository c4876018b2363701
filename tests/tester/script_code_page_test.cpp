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

TEST(ScriptCodePage, TheFakeTellsAndActsOutTheTerminalsOwnPage) {
  EXPECT_EQ(lrv::fake::source_code_page("int h = FileOpen(f, FILE_TXT | FILE_ANSI);\n"), CodePage::ansi);
  EXPECT_EQ(lrv::fake::source_code_page("a = FileOpen(f, FILE_TXT, '\\t', CP_UTF8);\n"
                                        "b = FileOpen(g, FILE_TXT | FILE_ANSI);\n"),
            CodePage::ansi);
  EXPECT_EQ(lrv::fake::source_code_page("a = FileOpen(f, FILE_TXT,\n   '\\t', CP_UTF8);\n"), CodePage::utf8);
  const std::string name = "Индексы";
  EXPECT_EQ(lrv::fake::read_in_code_page(name, CodePage::utf8), name);
  std::string garbled = lrv::fake::read_in_code_page(name, CodePage::ansi);
  EXPECT_NE(garbled, name);
  EXPECT_EQ(lrv::fake::write_in_code_page(garbled, CodePage::ansi), name);
  EXPECT_EQ(lrv::fake::write_in_code_page(name, CodePage::ansi), "???????");
  EXPECT_EQ(lrv::fake::write_in_code_page("Zürich", CodePage::ansi), "Z\xFCrich");
}

}  // namespace
