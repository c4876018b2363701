#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/m1_export.h"
#include "lib/arg_records.h"
#include "rules.h"
#include "symbols/symbol_list.h"
#include "terminal/started_runs.h"
#include "tester/ea_param.h"
#include "tester/set_text.h"
#include "text_rules.h"

namespace lrv::fuzzing {

inline std::size_t line_count(std::string_view bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

// The report text decoder's answer.
inline std::string report_text_breach(const std::optional<std::string>& text) {
  Rules rules;
  if (text) rules.check(trimmed_utf8(*text), "a report's text is trimmed UTF-8");
  return rules.broken();
}

// The M1 export script's done file read as a status.
inline std::string m1_done_breach(const history::M1ExportStatus& status) {
  Rules rules;
  rules.check(is_utf8(status.message), "the message is UTF-8");
  rules.check(status.bars >= 0, "the bar count is not negative");
  return rules.broken();
}

// A script's done file read for runs (own_run_result): for any run, the text after a first line
// "run=<run>", or the whole text without one; for the run that line names (`named`, given only
// with such a line) the same; for a run it does not name (`for_other`), nothing.
inline std::string run_result_breach(std::string_view bytes, const std::optional<std::uint64_t>& named,
                                     const std::optional<std::string_view>& for_any,
                                     const std::optional<std::string_view>& for_named,
                                     const std::optional<std::string_view>& for_other) {
  Rules rules;
  std::string_view text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  bool run_line = text.starts_with("run=");
  std::size_t lf = text.find('\n');
  std::string_view after = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  rules.check(for_any.has_value(), "a done file is the result of some run");
  if (for_any) {
    rules.check(*for_any == (run_line ? after : bytes), "the result is the text after its run line");
  }
  rules.check(run_line || !named, "a done file names a run only in its run line");
  if (named) rules.check(for_named == for_any, "a done file is the result of the run it names");
  rules.check(!for_other, "a done file is no result of another run");
  return rules.broken();
}

// A tester run's record, read for the data folder `data_dir`: no run, or a run of that folder
// whose process ids are no negative numbers (which would name process groups).
inline std::string started_run_breach(const std::optional<StartedRun>& run, const std::string& data_dir) {
  Rules rules;
  if (!run) return rules.broken();
  rules.check(run->data_dir == data_dir, "a run is of the folder asked for");
  rules.check(run->pid >= 0 && run->owner_pid >= 0, "a run's process ids are not negative");
  return rules.broken();
}

namespace set_rules {

// Whether the line gives the parameter: its name before "=", its value the first field, its type
// that of the value with the optimisation fields (those between the first and the last), all trimmed.
inline bool gives_parameter(const std::string& line, const tester::EaParam& row) {
  const auto eq = line.find('=');
  if (eq == std::string::npos || trim_white_space(std::string_view(line).substr(0, eq)) != row.name)
    return false;
  // A field is the text between two "||", the first before them, the last after them.
  const auto f = split_at(std::string_view(line).substr(eq + 1), "||");
  const std::vector<std::string_view> optimisation =
      f.size() >= 3 ? std::vector<std::string_view>(f.begin() + 1, f.end() - 1)
                    : std::vector<std::string_view>{};
  return trim_white_space(f.front()) == row.value &&
         tester::set_value_type(row.value, optimisation) == row.ptype;
}

}  // namespace set_rules

// The rows of a .set file or a tester ini's inputs read from `text`: each row is one of its lines,
// in line order.
inline std::string set_text_breach(std::string_view text, const std::vector<tester::EaParam>& rows) {
  Rules rules;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const auto lf = text.find('\n', at);
    lines.push_back(trim_white_space(text.substr(at, lf == std::string_view::npos ? lf : lf - at)));
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  std::size_t line = 0;
  for (const auto& row : rows) {
    rules.check(is_utf8(row.name) && is_utf8(row.value), "a row's name and value are UTF-8");
    rules.check(row.kind == "param" || row.kind == "group", "a row is a parameter or a group");
    rules.check(!row.name.empty(), "a row has a name");
    const auto gives = [&row](const std::string& l) {
      return row.kind == "group" ? l.starts_with(';') : set_rules::gives_parameter(l, row);
    };
    while (line < lines.size() && !gives(lines[line])) ++line;
    rules.check(line < lines.size(),
                "each row is a later line: a group a \";\" line, a parameter its name, its value before the "
                "first \"||\" and the type of the fields between \"||\"");
    ++line;
  }
  return rules.broken();
}

// The input defaults read from an expert's source.
inline std::string expert_defaults_breach(std::string_view source, const std::vector<EaParamIn>& defaults) {
  Rules rules;
  std::size_t inputs = 0;
  for (std::size_t at = source.find("input"); at != std::string_view::npos; at = source.find("input", at + 1))
    ++inputs;
  rules.check(defaults.size() <= inputs, "no more inputs than the source says \"input\"");
  for (const auto& p : defaults) {
    rules.check(!p.name.empty() && source.find(p.name) != std::string_view::npos,
                "each name is in the source");
    rules.check(p.value.size() <= source.size(), "each value is no longer than the source");
  }
  return rules.broken();
}

// A broker symbol list file read as a list.
inline std::string symbol_list_breach(std::string_view bytes, const symbols::SymbolList& list) {
  Rules rules;
  rules.check(list.symbols.size() <= line_count(bytes), "no more symbols than lines");
  for (const auto& s : list.symbols)
    rules.check(is_utf8(s.name) && is_utf8(s.path), "names and paths are UTF-8");
  rules.check(!list.server || is_utf8(*list.server), "the server is UTF-8");
  rules.check(!list.login || is_utf8(*list.login), "the login is UTF-8");
  return rules.broken();
}

}  // namespace lrv::fuzzing
