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

std::string flag(const char* key, bool on) { return std::string(key) + "=" + (on ? "1" : "0") + "\n"; }

}  // namespace

std::string script_notes(std::string_view source) {
  std::string notes = "codepage=" + std::string(code_page_name(source_code_page(source))) + "\n";
  notes += flag("moves_files", has(source, "FileMove("));
  notes += flag("chunk_error", has(source, "\"cannot copy M1 bars of \""));
  notes += "chunk_step=" + std::to_string(number_after(source, "cur = end + ", 60)) + "\n";
  notes += "probe_seconds=" + std::to_string(number_after(source, "#define PROBE_SECONDS", 86400)) + "\n";
  notes += flag("tick_windows", has(source, "CopyTicksRange("));
  notes += flag("digits_guard", has(source, "changing them deletes the symbol's history"));
  notes += flag("send_before_skip", has(source, "SendBeforeSkip("));
  notes += flag("counts_answers", has(source, "total += added"));
  notes += flag("checks_resize", has(source, "CallError(\"ArrayResize\")"));
  notes += flag("checks_setters", has(source, "CallError(\"CustomSymbolSetInteger\")"));
  notes += flag("login_wait", has(source, "TERMINAL_CONNECTED"));
  notes += flag("no_login_line", has(source, "\"error=no login\\n\""));
  return notes;
}

}  // namespace lrv::fake
