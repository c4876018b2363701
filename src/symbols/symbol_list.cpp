#include "symbols/symbol_list.h"

#include "lib/text_codec.h"

namespace lrv::symbols {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_symbol_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') ||
         std::string_view("#&+-._").find(c) != std::string_view::npos;
}

void read_line(SymbolList& list, const std::string& line) {
  std::string_view view = line;
  if (view.starts_with("server=")) {
    list.server = trim_white_space(view.substr(7));
    return;
  }
  if (view.starts_with("login=")) {
    list.login = trim_white_space(view.substr(6));
    return;
  }
  if (view.starts_with("error=")) {
    list.failure = trim_white_space(view.substr(6));
    return;
  }
  size_t first = view.find(';');
  if (first == std::string_view::npos) return;
  size_t second = view.find(';', first + 1);
  if (second == std::string_view::npos) return;
  SymbolEntry entry;
  entry.name = std::string(view.substr(0, first));
  entry.path = std::string(view.substr(first + 1, second - first - 1));
  entry.watch = trim_white_space(view.substr(second + 1)) == "1";
  list.symbols.push_back(std::move(entry));
}

}  // namespace

AnswerJson to_answer(const SymbolEntry& entry) {
  return answer_record("name", entry.name, "path", entry.path, "watch", entry.watch);
}

AnswerJson to_answer(const SymbolList& list) {
  return answer_record("server", list.server, "login", list.login, "symbols", list.symbols, "mtime_ms",
                       list.mtime_ms);
}

SymbolList parse_symbol_list(std::string_view bytes) {
  std::string text = utf8_lossy(without_utf8_bom(bytes));
  SymbolList list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trim_white_space(std::string_view(text).substr(start, end - start));
    if (!line.empty()) read_line(list, line);
    start = end + 1;
  }
  return list;
}

bool is_valid_known_symbol(std::string_view text) {
  std::string symbol = trim_white_space(text);
  if (symbol.size() < 2 || symbol.size() > 24 || !is_ascii_letter(symbol[0])) return false;
  for (char c : symbol) {
    if (!is_symbol_char(c)) return false;
  }
  return true;
}

}  // namespace lrv::symbols
