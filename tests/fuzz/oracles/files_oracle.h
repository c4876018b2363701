#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The M1 CSV reader over a file of `bytes`: whether it opened, its error, and the rows it gave.
struct M1CsvAnswer {
  bool opened = false;
  std::string error;
  std::size_t rows = 0;
};

inline std::string m1_csv_breach(std::string_view bytes, const M1CsvAnswer& answer) {
  Rules rules;
  rules.check(answer.opened || !answer.error.empty(), "a file that is not read says why");
  rules.check(answer.rows <= static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1,
              "no more rows than lines");
  return rules.broken();
}

}  // namespace lrv::fuzzing
