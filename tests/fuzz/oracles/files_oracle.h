#pragma once

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/m1_csv.h"
#include "rules.h"
#include "symbols/symbol_list.h"
#include "terminal/discovery_records.h"
#include "text_rules.h"

// Readers that take files: their answers, and the files below the folder they read before and after.
namespace lrv::fuzzing {

using Files = std::set<std::filesystem::path>;

// The accounts of a terminal's journal of `size` bytes.
inline std::string accounts_breach(std::size_t size, const std::vector<discovery::AccountEntry>& accounts,
                                   const Files& before, const Files& after) {
  Rules rules;
  rules.check(accounts.size() <= size / 2 + 1, "no more accounts than the journal has lines");
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& a : accounts) {
    rules.check(!a.login.empty() &&
                    std::all_of(a.login.begin(), a.login.end(), [](char c) { return c >= '0' && c <= '9'; }),
                "a login is digits");
    rules.check(!a.server.empty() && trimmed_utf8(a.server), "a server is trimmed UTF-8 text");
    rules.check(seen.insert({a.login, a.server}).second, "each account is named once");
  }
  rules.check(before == after, "nothing is written");
  return rules.broken();
}

// Discovery over one data folder whose origin.txt has `size` bytes.
inline std::string data_folder_breach(std::size_t size, const std::string& data_dir,
                                      const discovery::DiscoveryResult& found, const Files& before,
                                      const Files& after) {
  Rules rules;
  rules.check(found.instances.size() == 1, "the data folder is one terminal");
  for (const auto& t : found.instances) {
    rules.check(t.data_dir == data_dir, "the terminal is the data folder");
    rules.check(!t.install_dir || (is_utf8(*t.install_dir) && t.install_dir->size() <= 3 * size),
                "the install folder is UTF-8 text from origin.txt");
    rules.check(!t.broker_hint || is_utf8(*t.broker_hint), "the broker hint is UTF-8");
  }
  rules.check(before == after, "nothing is written in the roaming folder");
  return rules.broken();
}

// The tester log read from an offset, and its tail.
inline std::string tester_log_breach(const std::optional<std::string>& text, const std::string& tail) {
  Rules rules;
  if (!text) return rules.broken();
  rules.check(is_utf8(*text), "the log's text is UTF-8");
  rules.check(tail.size() <= text->size(), "the tail is part of the text");
  std::string lf_text;
  for (std::size_t i = 0; i < text->size(); ++i)
    if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) lf_text += (*text)[i];
  rules.check(lf_text.ends_with(tail) || lf_text.ends_with(tail + "\n"),
              "the tail is the text's last lines, each line ending at LF");
  rules.check(std::count(tail.begin(), tail.end(), '\n') <= 14, "the tail is at most 15 lines");
  return rules.broken();
}

// The symbol export read with a login expected or not (`lists`), from a file of `lines` lines;
// `after` is every path below the roaming folder `roaming`, `common` the common Files folder.
inline std::string symbols_export_breach(std::size_t lines,
                                         const std::vector<std::optional<symbols::SymbolList>>& lists,
                                         const std::filesystem::path& roaming,
                                         const std::filesystem::path& common, const Files& after) {
  Rules rules;
  for (const auto& list : lists) {
    if (!list) continue;
    rules.check(list->symbols.size() <= lines, "no more symbols than lines");
    for (const auto& s : list->symbols) rules.check(is_utf8(s.name), "names are UTF-8");
  }
  for (const auto& path : after) {
    const auto rel = path.lexically_relative(common);
    rules.check(path == common.parent_path() || path == common.parent_path().parent_path() ||
                    path == roaming / "MetaQuotes" || (!rel.empty() && *rel.begin() != ".."),
                "what the reader keeps stays in the common folder");
  }
  return rules.broken();
}

// The broker dump's names read from `bytes`, and the dump of a folder holding them.
inline std::string broker_dump_breach(std::string_view bytes, const std::vector<std::string>& names,
                                      const std::string& dump, const Files& before, const Files& after) {
  Rules rules;
  rules.check(names.size() <= 8, "at most 8 names");
  rules.check(std::set(names.begin(), names.end()).size() == names.size(), "each name once");
  for (const auto& name : names) {
    rules.check(name.size() >= 2 && name.size() <= 24, "a name has 2 to 24 characters");
    rules.check(bytes.find(name + '\0') != std::string_view::npos, "a name ends at a NUL in the bytes");
    rules.check(name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
                    std::isalpha(static_cast<unsigned char>(name[1])),
                "a name begins with two letters");
    rules.check(std::all_of(name.begin(), name.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\0'; }),
                "a name is ASCII");
  }
  rules.check(!dump.empty(), "the dump answers text");
  rules.check(before == after, "the dump writes nothing");
  return rules.broken();
}

namespace m1_rules {

// The lines of a file, each without its LF and one CR before it; no line after a last LF.
inline std::vector<std::string_view> lines(std::string_view bytes) {
  std::vector<std::string_view> out;
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

inline std::vector<std::string_view> fields(std::string_view line) { return split_at(line, ";"); }

// A number field as a whole: one "+" may stand before what from_chars reads.
template <class T>
inline std::optional<T> number(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

inline bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

inline bool same_row(const history::M1CsvRow& a, const history::M1CsvRow& b) {
  return a.t_ms == b.t_ms && same(a.high, b.high) && same(a.low, b.low) && same(a.close, b.close);
}

// Digits, with a "-" before them and a point among them as the writers put them.
inline bool plain(std::string_view field, bool point) {
  if (field.starts_with('-')) field.remove_prefix(1);
  const auto dot = point ? field.find('.') : std::string_view::npos;
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 15 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dot == std::string_view::npos ? digits(field)
                                       : digits(field.substr(0, dot)) && digits(field.substr(dot + 1));
}

// Whether the row is the line read again: its first field (seconds) x 1000, its third, fourth and
// fifth fields the high, low and close.
inline bool row_of(std::string_view line, const history::M1CsvRow& row) {
  const auto f = fields(line);
  if (f.size() < 5) return false;
  const auto seconds = number<int64_t>(f[0]);
  const auto high = number<double>(f[2]), low = number<double>(f[3]), close = number<double>(f[4]);
  int64_t ms = 0;
  return seconds && !__builtin_mul_overflow(*seconds, int64_t{1000}, &ms) && ms == row.t_ms && high &&
         same(*high, row.high) && low && same(*low, row.low) && close && same(*close, row.close);
}

// A bar line as the writers write it: five fields or more, each of plain digits.
inline bool plain_bar(std::string_view line) {
  const auto f = fields(line);
  return f.size() >= 5 && plain(f[0], false) && plain(f[2], true) && plain(f[3], true) && plain(f[4], true);
}

}  // namespace m1_rules

// The M1 CSV reader over a file of `bytes`: whether it opened, its error, the rows it streamed, and
// each of the file's lines (m1_rules::lines) read as a bar line by itself.
struct M1CsvAnswer {
  bool opened = false;
  std::string error;
  std::vector<history::M1CsvRow> rows;
  std::vector<std::optional<history::M1CsvRow>> line_rows;
};

inline std::string m1_csv_breach(std::string_view bytes, const M1CsvAnswer& answer) {
  using namespace m1_rules;
  Rules rules;
  rules.check(answer.opened || !answer.error.empty(), "a file that is not read says why");
  rules.check(
      answer.rows.size() <= static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1,
      "no more rows than lines");
  const auto all = lines(bytes);
  rules.check(answer.line_rows.size() == all.size(), "each line is read as a bar line");
  for (std::size_t i = 0; i < all.size() && i < answer.line_rows.size(); ++i) {
    const auto& row = answer.line_rows[i];
    rules.check(!row || row_of(all[i], *row),
                "a row is its line read again: seconds x 1000, then the third, fourth and fifth fields as "
                "high, low and close");
    rules.check(row || !plain_bar(all[i]), "a line of five plain decimal fields is a row");
  }
  // The streamed rows are, in order, rows of lines of the file.
  std::size_t line = 0;
  for (const auto& row : answer.rows) {
    while (line < answer.line_rows.size() &&
           !(answer.line_rows[line] && same_row(*answer.line_rows[line], row)))
      ++line;
    rules.check(line < answer.line_rows.size(), "the rows read are the rows of the file's lines, in order");
    ++line;
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
