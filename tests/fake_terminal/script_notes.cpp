#include "script_notes.h"

#include <cstdlib>

#include "code_page.h"

namespace lrv::fake {

namespace {

bool has(std::string_view source, std::string_view text) {
  return source.find(text) != std::string_view::npos;
}

// The integer after the first `prefix`; `fallback` without one.
long number_after(std::string_view source, std::string_view prefix, long fallback) {
  size_t at = source.find(prefix);
  if (at == std::string_view::npos) return fallback;
  return std::atol(std::string(source.substr(at + prefix.size(), 20)).c_str());
}

size_t count(std::string_view source, std::string_view text) {
  size_t n = 0;
  for (size_t at = source.find(text); at != std::string_view::npos; at = source.find(text, at + 1)) ++n;
  return n;
}

std::string flag(const char* key, bool on) { return std::string(key) + "=" + (on ? "1" : "0") + "\n"; }

}  // namespace

std::string script_notes(std::string_view source) {
  std::string notes = "codepage=" + std::string(code_page_name(source_code_page(source))) + "\n";
  notes += flag("moves_files", has(source, "FileMove("));
  notes +=
      flag("chunk_error", has(source, "\"cannot copy M1 bars of \"") &&
                              has(source, "FileClose(h);\n         ClaimWritten(csv, symbol, first, last);"));
  notes += "chunk_step=" + std::to_string(number_after(source, "cur = end + ", 60)) + "\n";
  notes += "probe_seconds=" + std::to_string(number_after(source, "#define PROBE_SECONDS", 86400)) + "\n";
  notes += flag("claims_bars", has(source, "if(written > 0)\n      ClaimWritten(csv, symbol, first, last);"));
  notes += flag(
      "recopies",
      has(source, "else if(now == got || (bool)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SYNCHRONIZED))"));
  notes += flag("reach_check", has(source, "if(!(held > from && server > 0 && server < held))") &&
                                   has(source, "if(Unreachable(symbol, from, failure))"));
  notes += flag(
      "starts_at_first_date",
      has(source, "long cur = MathMax((long)from, SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE));"));
  notes += flag("ends_at_last_bar",
                has(source, "if(cur > SeriesInfoInteger(symbol, PERIOD_M1, SERIES_LASTBAR_DATE))"));
  bool m1_stop = has(source, "WriteResult(\"err;stopped\");") &&
                 has(source, "      if(IsStopped())\n         break;") &&
                 has(source, "FileDelete(csv, FILE_COMMON);");
  bool import_stop =
      has(source, "Fail(fh, \"ERROR: stopped after \"") && count(source, "if(Stopped(fh, total))") == 2;
  notes += flag("stop_failure", m1_stop || import_stop);
  notes += flag("tick_windows", has(source, "CopyTicksRange("));
  notes += flag("digits_guard", has(source, "changing them deletes the symbol's history") &&
                                    has(source, "if(exists && !force && (digits_change || point_change))"));
  notes += flag(
      "send_before_skip",
      has(source, "if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, TICK_FIRST))") &&
          has(source, "if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, BAR_FIRST))"));
  notes += flag("custom_check", has(source, "if(exists && !(bool)SymbolInfoInteger(symbol, SYMBOL_CUSTOM))"));
  notes += flag("first_date_probe",
                has(source, "bar_start = SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE);"));
  notes += flag("bar_span_skip",
                has(source, "#define BAR_SPAN_MS 45000") &&
                    has(source, "(tick_start != 0 && ms + BAR_SPAN_MS >= tick_start && ms <= tick_end))"));
  notes += flag("counts_answers", has(source, "total += added"));
  notes += flag("checks_resize", has(source, "CallError(\"ArrayResize\")"));
  notes += flag("checks_setters", has(source, "CallError(\"CustomSymbolSetInteger\")"));
  notes += flag(
      "login_wait",
      has(source,
          "if(TerminalInfoInteger(TERMINAL_CONNECTED) != 0 && AccountInfoInteger(ACCOUNT_LOGIN) != 0)") &&
          has(source, "bool logged_in = WaitForLogin();"));
  notes += flag("no_login_line", has(source, "\"error=no login\\n\""));
  return notes;
}

}  // namespace lrv::fake
