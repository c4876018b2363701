#include <gtest/gtest.h>

#include "history/export_script.h"
#include "symbols/export_symbols_script.h"
#include "tester/import_script.h"
#include "tests/fake_terminal/code_page.h"
#include "tests/fake_terminal/script_notes.h"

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

// The fake compiler notes of the scripts what the fake terminal acts out.
TEST(ScriptNotes, TheScriptsCarryWhatTheTerminalNeeds) {
  std::string m1 = lrv::fake::script_notes(lrv::history::export_script_text());
  for (const char* note : {"moves_files=1\n", "chunk_error=1\n", "chunk_step=1\n", "probe_seconds=604800\n",
                           "claims_bars=1\n", "recopies=1\n", "reach_check=1\n", "starts_at_first_date=1\n",
                           "ends_at_last_bar=1\n", "stop_failure=1\n"}) {
    EXPECT_NE(m1.find(note), std::string::npos) << note;
  }
  std::string import = lrv::fake::script_notes(lrv::history::import_script_text());
  for (const char* note :
       {"tick_windows=0\n", "digits_guard=1\n", "send_before_skip=1\n", "counts_answers=1\n",
        "checks_resize=1\n", "checks_setters=1\n", "custom_check=1\n", "stop_failure=1\n",
        "first_date_probe=1\n", "bar_span_skip=1\n"}) {
    EXPECT_NE(import.find(note), std::string::npos) << note;
  }
  std::string symbols = lrv::fake::script_notes(lrv::history::export_symbols_script_text());
  for (const char* note : {"login_wait=1\n", "no_login_line=1\n"}) {
    EXPECT_NE(symbols.find(note), std::string::npos) << note;
  }
  // A script as it was before: chunks a minute apart, a day's probe, no windows left out.
  std::string old = lrv::fake::script_notes("cur = end + 60;\nCopyTicksRange(s, t, COPY_TICKS_ALL, a, b);\n");
  for (const char* note : {"moves_files=0\n", "chunk_error=0\n", "chunk_step=60\n", "probe_seconds=86400\n",
                           "tick_windows=1\n", "digits_guard=0\n", "login_wait=0\n"}) {
    EXPECT_NE(old.find(note), std::string::npos) << note;
  }
}

// The fake finds each fix by the line that carries it (there is no MQL5 interpreter): a script
// that keeps the fix's names and texts but loses that line is acted out without the fix.
TEST(ScriptNotes, EachFixIsFoundByTheLineThatCarriesIt) {
  const std::string import(lrv::history::import_script_text()), m1(lrv::history::export_script_text()),
      symbols(lrv::history::export_symbols_script_text());
  struct Case {
    const std::string& script;
    const char* line;
    const char* note;
  } cases[] = {
      {import, "if(exists && !force && (digits_change || point_change))", "digits_guard"},
      {import, "if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, TICK_FIRST))",
       "send_before_skip"},
      {import, "if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, BAR_FIRST))",
       "send_before_skip"},
      {import, "if(exists && !(bool)SymbolInfoInteger(symbol, SYMBOL_CUSTOM))", "custom_check"},
      {import, "if(Stopped(fh, total))", "stop_failure"},
      {import, "Fail(fh, \"ERROR: stopped after \"", "stop_failure"},
      {import, "bar_start = SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE);", "first_date_probe"},
      {import, "(tick_start != 0 && ms + BAR_SPAN_MS >= tick_start && ms <= tick_end))", "bar_span_skip"},
      {m1, "if(written > 0)\n      ClaimWritten(csv, symbol, first, last);", "claims_bars"},
      {m1, "FileClose(h);\n         ClaimWritten(csv, symbol, first, last);", "chunk_error"},
      {m1, "else if(now == got || (bool)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SYNCHRONIZED))",
       "recopies"},
      {m1, "if(!(held > from && server > 0 && server < held))", "reach_check"},
      {m1, "if(Unreachable(symbol, from, failure))", "reach_check"},
      {m1, "long cur = MathMax((long)from, SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE));",
       "starts_at_first_date"},
      {m1, "if(cur > SeriesInfoInteger(symbol, PERIOD_M1, SERIES_LASTBAR_DATE))", "ends_at_last_bar"},
      {m1, "WriteResult(\"err;stopped\");", "stop_failure"},
      {m1, "      if(IsStopped())\n         break;", "stop_failure"},
      {m1, "FileDelete(csv, FILE_COMMON);", "stop_failure"},
      {symbols, "bool logged_in = WaitForLogin();", "login_wait"},
      {symbols, "if(TerminalInfoInteger(TERMINAL_CONNECTED) != 0 && AccountInfoInteger(ACCOUNT_LOGIN) != 0)",
       "login_wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    size_t at = c.script.find(c.line);
    ASSERT_NE(at, std::string::npos);
    std::string on = std::string(c.note) + "=1\n", off = std::string(c.note) + "=0\n";
    EXPECT_NE(lrv::fake::script_notes(c.script).find(on), std::string::npos);
    std::string lost = c.script;
    lost.erase(at, std::string_view(c.line).size());
    EXPECT_NE(lrv::fake::script_notes(lost).find(off), std::string::npos);
  }
}

}  // namespace
