#pragma once

// Oracles that read the values of a reader's input again, on their own, and hold the reader's
// answer to them: a reader that takes the wrong field, cuts a value or reads it in the wrong code
// page breaks them.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/m1_export.h"
#include "lib/arg_records.h"
#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "rules.h"
#include "symbols/symbol_list.h"
#include "terminal/discovery_records.h"
#include "terminal/started_runs.h"

namespace lrv::fuzzing {

namespace values {

// The lines of `text`, split at "\n", each without a "\r" at its end.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

// A JSON integer from 0 to `max`.
inline bool whole_number(const nlohmann::json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  return v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
}

inline bool ascii_letter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The code points of UTF-8 text, U+FFFD for a byte of no sequence.
inline std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out.push_back(n == 1 && b >= 0x80 ? 0xFFFD : c);
    i += n;
  }
  return out;
}

}  // namespace values

// A tester run's record read again: a run only of a whole record (every field there and of its
// kind: process ids JSON integers from 0 to 2^31-1, ticks, the start time and log sizes JSON
// integers from 0 to 2^64-1), holding every field as the record has it; and a whole record of the
// folder asked for (`asked`) gives its run.
inline std::string started_run_values_breach(std::string_view bytes, const std::optional<StartedRun>& run,
                                             const std::optional<std::string>& asked) {
  Rules rules;
  const auto j = nlohmann::json::parse(bytes, nullptr, false);
  constexpr std::uint64_t pid_max = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint64_t any = std::numeric_limits<std::uint64_t>::max();
  auto text = [&j](const char* key) { return j.contains(key) && j[key].is_string(); };
  auto number = [&j](const char* key, std::uint64_t max) {
    return j.contains(key) && values::whole_number(j[key], max);
  };
  bool whole = j.is_object() && text("terminal_exe") && text("data_dir") && number("pid", pid_max) &&
               number("ticks", any) && number("owner_pid", pid_max) && number("owner_ticks", any) &&
               number("started_at_ms", any) && text("config_path") && text("report") &&
               j.contains("log_sizes") && j["log_sizes"].is_object();
  if (whole) {
    for (const auto& [name, size] : j["log_sizes"].items()) whole = whole && values::whole_number(size, any);
  }
  if (!run) {
    rules.check(!whole || !asked || j["data_dir"] != *asked,
                "a whole record of the folder asked for gives its run");
    return rules.broken();
  }
  rules.check(whole, "a record with a field missing, of another kind or out of its range gives no run");
  if (!whole) return rules.broken();
  rules.check(run->terminal_exe == j["terminal_exe"] && run->data_dir == j["data_dir"] &&
                  run->config_path == j["config_path"] && run->report == j["report"],
              "a run's texts are the record's");
  rules.check(
      run->pid == j["pid"].get<std::int64_t>() && run->owner_pid == j["owner_pid"].get<std::int64_t>(),
      "a run's process ids are the record's, each its own");
  rules.check(run->ticks == j["ticks"].get<std::uint64_t>() &&
                  run->owner_ticks == j["owner_ticks"].get<std::uint64_t>() &&
                  run->started_at_ms == j["started_at_ms"].get<std::uint64_t>(),
              "a run's start ticks and time are the record's");
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& [name, size] : j["log_sizes"].items()) sizes[name] = size.get<std::uint64_t>();
  rules.check(run->log_sizes == sizes, "a run's log sizes are the record's");
  return rules.broken();
}

// The M1 export's result text read again: after a UTF-8 mark and white space, "ok;" and digits
// (a "+" before them allowed) give a done export of that many bars, no more than 2^63-1, any other
// count none; another head gives a failure whose message is the text after the first ";".
inline std::string m1_done_values_breach(std::string_view result, const history::M1ExportStatus& status) {
  Rules rules;
  const std::string text = trim_white_space(utf8_lossy(without_utf8_bom(result)));
  const std::size_t semi = text.find(';');
  const std::string rest = semi == std::string::npos ? std::string() : text.substr(semi + 1);
  if (text.substr(0, semi) != "ok") {
    rules.check(!status.ok && status.message == rest && status.bars == 0,
                "a failure's message is the text after the first \";\", with no bars");
    return rules.broken();
  }
  std::string_view digits = rest;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::optional<std::int64_t> count = digits.empty() ? std::nullopt : std::optional<std::int64_t>(0);
  for (char c : digits) {
    if (!count || c < '0' || c > '9' ||
        *count > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
      count.reset();
      break;
    }
    count = *count * 10 + (c - '0');
  }
  rules.check(status.ok && status.message.empty(), "\"ok\" is a done export");
  rules.check(status.bars == count.value_or(0),
              "the bar count is the number after \"ok;\", whole, else none");
  return rules.broken();
}

namespace values {

constexpr std::string_view source_space = " \t\r\v\f";

inline bool word_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9'); }

// The length of the spaces at `at`.
inline std::size_t spaces_at(std::string_view line, std::size_t at) {
  const std::size_t end = line.find_first_not_of(source_space, at);
  return (end == std::string_view::npos ? line.size() : end) - std::min(at, line.size());
}

// The length of the word at `at` (a letter or "_", then letters, digits and "_", and ":" in a type).
inline std::size_t word_at(std::string_view line, std::size_t at, bool type) {
  if (at >= line.size() || !word_start(line[at])) return 0;
  std::size_t end = at + 1;
  while (end < line.size() && (word_char(line[end]) || (type && line[end] == ':'))) ++end;
  return end - at;
}

// "true", "false" or a decimal number: a sign, digits with a point, and an exponent.
inline bool default_literal(std::string_view v) {
  if (v == "true" || v == "false") return true;
  std::size_t i = v.starts_with('-') || v.starts_with('+') ? 1 : 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i - from;
  };
  std::size_t mantissa = digits();
  if (i < v.size() && v[i] == '.') {
    ++i;
    const std::size_t fraction = digits();
    if (mantissa == 0 && fraction == 0) return false;
    mantissa += fraction;
  }
  if (mantissa == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  return i == v.size();
}

// The default of "TYPE NAME = VALUE;" at `at`: the value a text in double quotes (a backslash
// keeping the next character in it) or a literal, with white space around "=" and before ";".
inline std::optional<EaParamIn> typed_default(std::string_view line, std::size_t at) {
  const std::size_t type = word_at(line, at, true);
  if (type == 0) return std::nullopt;
  at += type;
  const std::size_t gap = spaces_at(line, at);
  if (gap == 0) return std::nullopt;
  at += gap;
  const std::size_t name_length = word_at(line, at, false);
  if (name_length == 0) return std::nullopt;
  const std::string name(line.substr(at, name_length));
  at += name_length;
  at += spaces_at(line, at);
  if (at >= line.size() || line[at] != '=') return std::nullopt;
  ++at;
  at += spaces_at(line, at);
  std::string value;
  if (at < line.size() && line[at] == '"') {
    std::size_t end = at + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    if (end >= line.size()) return std::nullopt;
    value = std::string(line.substr(at + 1, end - at - 1));
    at = end + 1;
    at += spaces_at(line, at);
    if (at >= line.size() || line[at] != ';') return std::nullopt;
  } else {
    const std::size_t semi = line.find(';', at);
    if (semi == std::string_view::npos) return std::nullopt;
    std::string_view bare = line.substr(at, semi - at);
    if (bare.find('/') != std::string_view::npos) return std::nullopt;
    bare = bare.substr(0, bare.find_last_not_of(source_space) + 1);
    if (!default_literal(bare)) return std::nullopt;
    value = std::string(bare);
  }
  if (name == "group") return std::nullopt;
  return EaParamIn{name, value, "param"};
}

// The default a line of the shape "[s]input [const] TYPE NAME = VALUE;" gives, white space before it.
inline std::optional<EaParamIn> input_default(std::string_view line) {
  std::size_t at = spaces_at(line, 0);
  const std::string_view head = line.substr(at);
  if (head.starts_with("sinput"))
    at += 6;
  else if (head.starts_with("input"))
    at += 5;
  else
    return std::nullopt;
  const std::size_t gap = spaces_at(line, at);
  if (gap == 0) return std::nullopt;
  at += gap;
  if (line.substr(at).starts_with("const")) {
    const std::size_t after = spaces_at(line, at + 5);
    if (after > 0)
      if (auto given = typed_default(line, at + 5 + after)) return given;
  }
  return typed_default(line, at);
}

}  // namespace values

// An expert's input defaults read again: each default, in order, stands on a later line of the
// source as its name, "=" between optional white space, then its value in double quotes or bare,
// then optional white space and ";"; and the defaults are those of the lines of the shape
// "[s]input [const] TYPE NAME = VALUE;" (a value in double quotes, a number, true or false; no
// input named "group"), one a line, in order.
inline std::string expert_defaults_values_breach(std::string_view source,
                                                 const std::vector<EaParamIn>& defaults) {
  Rules rules;
  constexpr std::string_view space = " \t\r\v\f";
  auto gives = [space](std::string_view line, const EaParamIn& p) {
    for (std::size_t at = line.find(p.name); !p.name.empty() && at != std::string_view::npos;
         at = line.find(p.name, at + 1)) {
      std::string_view rest = line.substr(at + p.name.size());
      rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(space)));
      if (!rest.starts_with('=')) continue;
      rest.remove_prefix(1);
      rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(space)));
      for (const std::string& written : {"\"" + p.value + "\"", p.value}) {
        if (!rest.starts_with(written)) continue;
        std::string_view after = rest.substr(written.size());
        after.remove_prefix(std::min(after.size(), after.find_first_not_of(space)));
        if (after.starts_with(';')) return true;
      }
    }
    return false;
  };
  const auto lines = values::lines_of(source);
  std::size_t line = 0;
  for (const auto& p : defaults) {
    while (line < lines.size() && !gives(lines[line], p)) ++line;
    rules.check(line < lines.size(),
                "each default is a later line's name = value; (the value whole, in double quotes or bare)");
    ++line;
  }
  std::vector<EaParamIn> read;
  for (std::size_t at = 0; at <= source.size();) {
    const std::size_t lf = source.find('\n', at);
    if (auto given = values::input_default(source.substr(at, lf == std::string_view::npos ? lf : lf - at)))
      read.push_back(*given);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  const bool same =
      defaults.size() == read.size() &&
      std::equal(defaults.begin(), defaults.end(), read.begin(), [](const auto& a, const auto& b) {
        return a.name == b.name && a.value == b.value && a.kind == b.kind;
      });
  rules.check(same,
              "every line \"[s]input [const] TYPE NAME = VALUE;\" gives its default, in order, and no other "
              "line gives one");
  return rules.broken();
}

// A broker symbol list read again: of its lines, trimmed, in order, "server=", "login=" and
// "error=" give the server, the login and the failure (trimmed, the last line of each), and every
// other line with two ";" a symbol: its name before the first, its path between the two, in Market
// Watch when the rest is "1".
inline std::string symbol_list_values_breach(std::string_view bytes, const symbols::SymbolList& list) {
  Rules rules;
  const std::string text = utf8_lossy(without_utf8_bom(bytes));
  symbols::SymbolList read;
  for (std::string_view raw : values::lines_of(text)) {
    const std::string line = trim_white_space(raw);
    const std::string_view view = line;
    if (view.starts_with("server=")) {
      read.server = trim_white_space(view.substr(7));
    } else if (view.starts_with("login=")) {
      read.login = trim_white_space(view.substr(6));
    } else if (view.starts_with("error=")) {
      read.failure = trim_white_space(view.substr(6));
    } else if (const auto first = view.find(';'), second = view.find(';', first + 1);
               first != std::string_view::npos && second != std::string_view::npos) {
      read.symbols.push_back({std::string(view.substr(0, first)),
                              std::string(view.substr(first + 1, second - first - 1)),
                              trim_white_space(view.substr(second + 1)) == "1"});
    }
  }
  rules.check(list.server == read.server && list.login == read.login && list.failure == read.failure,
              "the server, the login and the failure are their lines'");
  rules.check(list.symbols.size() == read.symbols.size(), "a symbol per line with two \";\"");
  for (std::size_t i = 0; i < std::min(list.symbols.size(), read.symbols.size()); ++i) {
    rules.check(list.symbols[i].name == read.symbols[i].name && list.symbols[i].path == read.symbols[i].path,
                "a symbol's name is before the first \";\", its path between the two");
    rules.check(list.symbols[i].watch == read.symbols[i].watch,
                "a symbol is in Market Watch when its line ends in 1");
  }
  return rules.broken();
}

// A journal's accounts read again: each line of the UTF-16LE journal that holds "': authorized
// on " names the account of the digits right before it and of the server after it, up to " through",
// trimmed; the accounts are those, each once.
inline std::string accounts_values_breach(std::string_view bytes,
                                          const std::vector<discovery::AccountEntry>& accounts) {
  Rules rules;
  constexpr std::string_view marker = "': authorized on ";
  std::set<std::pair<std::string, std::string>> read;
  if (const auto text = decode_utf16_text(bytes)) {
    for (std::string_view line : values::lines_of(*text)) {
      const auto at = line.find(marker);
      if (at == std::string_view::npos) continue;
      auto start = at;
      while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
      std::string_view rest = line.substr(at + marker.size());
      const std::string server = trim_white_space(rest.substr(0, rest.find(" through")));
      if (start < at && !server.empty()) read.insert({std::string(line.substr(start, at - start)), server});
    }
  }
  std::set<std::pair<std::string, std::string>> answered;
  for (const auto& a : accounts) answered.insert({a.login, a.server});
  rules.check(answered == read, "the accounts are the journal's logins with their servers, each whole");
  return rules.broken();
}

// A report's text read again where its bytes are of one byte per character (no zero byte, no mark,
// not UTF-8): its letters 0xC0 to 0xFF read, in order, as А to я (windows-1251) or as À to ÿ
// (windows-1252), all the same way; windows-1251 when the first known "charset=" of its first
// 64 KiB names it, windows-1252 when that names a Latin one; without one, windows-1251 when every
// letter above 0x7F (and Ё, ё) stands in a word of two or more of them with no ASCII letter, and
// windows-1252 when each stands in a word with an ASCII letter.
inline std::string report_text_values_breach(std::string_view bytes, const std::optional<std::string>& text) {
  Rules rules;
  if (!text || bytes.find('\0') != std::string_view::npos || bytes.starts_with("\xEF\xBB\xBF") ||
      bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || is_utf8(bytes))
    return rules.broken();
  enum class Reading { either, cyrillic, latin, none };
  Reading wanted = Reading::either;
  std::string head(bytes.substr(0, 64 * 1024));
  for (char& c : head) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::size_t at = head.find("charset="); at != std::string::npos && wanted == Reading::either;
       at = head.find("charset=", at + 1)) {
    std::size_t p = at + 8;
    while (p < head.size() && (head[p] == '"' || head[p] == '\'' || head[p] == ' ')) ++p;
    std::size_t end = p;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
      ++end;
    const std::string label = head.substr(p, end - p);
    if (label == "windows-1251" || label == "cp1251" || label == "x-cp1251") wanted = Reading::cyrillic;
    for (const char* latin :
         {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "latin1", "us-ascii", "ascii"})
      if (label == latin) wanted = Reading::latin;
    if (label == "utf-8" || label == "utf8") wanted = Reading::none;
  }
  if (wanted == Reading::none) return rules.broken();
  if (wanted == Reading::either) {
    bool alone = true;
    bool mixed = true;
    std::size_t high = 0;
    bool ascii = false;
    auto end_word = [&] {
      if (high > 0) {
        alone = alone && !ascii && high > 1;
        mixed = mixed && ascii;
      }
      high = 0;
      ascii = false;
    };
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 0xC0 || b == 0xA8 || b == 0xB8)
        ++high;
      else if (values::ascii_letter(b))
        ascii = true;
      else
        end_word();
    }
    end_word();
    if (alone && !mixed) wanted = Reading::cyrillic;
    if (mixed && !alone) wanted = Reading::latin;
  }
  std::vector<char32_t> letters;
  for (char ch : bytes)
    if (static_cast<unsigned char>(ch) >= 0xC0) letters.push_back(static_cast<unsigned char>(ch) - 0xC0);
  std::vector<char32_t> cyrillic;
  std::vector<char32_t> latin;
  for (char32_t c : values::code_points(*text)) {
    if (c >= 0x0410 && c <= 0x044F) cyrillic.push_back(c - 0x0410);
    if (c >= 0x00C0 && c <= 0x00FF) latin.push_back(c - 0x00C0);
  }
  const bool as_cyrillic = cyrillic == letters && latin.empty();
  const bool as_latin = latin == letters && cyrillic.empty();
  if (wanted == Reading::cyrillic)
    rules.check(as_cyrillic, "a windows-1251 report's letters 0xC0 to 0xFF read as А to я");
  else if (wanted == Reading::latin)
    rules.check(as_latin, "a windows-1252 report's letters 0xC0 to 0xFF read as À to ÿ");
  else
    rules.check(as_cyrillic || as_latin, "a single-byte report's letters read in one code page");
  return rules.broken();
}

}  // namespace lrv::fuzzing
