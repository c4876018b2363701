#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/answer_json.h"

namespace lrv::symbols {

// One broker symbol: its name, its place in the symbol tree ("\" between
// folders) and whether it is in Market Watch.
struct SymbolEntry {
  std::string name;
  std::string path;
  bool watch = false;
  bool operator==(const SymbolEntry&) const = default;
};

// A terminal's broker symbols as read from a list file.
struct SymbolList {
  std::optional<std::string> server;
  std::optional<std::string> login;
  std::vector<SymbolEntry> symbols;
  std::uint64_t mtime_ms = 0;
  // what the script wrote on an "error=" line in place of the login ("no login"); not answered
  std::optional<std::string> failure;
};

AnswerJson to_answer(const SymbolEntry& entry);
AnswerJson to_answer(const SymbolList& list);

// The list file's text: "server=", "login=" and "error=" lines (a later one wins) and
// "name;path;watch" lines; invalid UTF-8 becomes U+FFFD. mtime_ms stays 0.
SymbolList parse_symbol_list(std::string_view bytes);

// 2 to 24 characters after trimming, an ASCII letter first, then ASCII
// letters, digits and "#&+-._" only.
bool is_valid_known_symbol(std::string_view text);

}  // namespace lrv::symbols
