#include "tester/custom_symbol_name.h"

namespace lrv::tester {

namespace {

constexpr std::size_t max_name = 31;
constexpr std::size_t max_path = 127;
constexpr std::string_view custom_root = "Custom\\";
constexpr const char* allowed = "Latin letters, digits and \".\", \"_\", \"&\", \"#\"";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '&' || c == '#';
}

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

bool all_name_chars(std::string_view text) {
  for (char c : text) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

std::optional<std::string> group_error(std::string_view group) {
  std::string name = quoted(group);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = group.find('\\', start);
    std::string_view folder = group.substr(start, end == group.npos ? group.npos : end - start);
    if (folder.empty()) return "invalid group " + name + ": a folder name is empty";
    if (!all_name_chars(folder)) {
      return "invalid group " + name + ": its folder names may hold only " + allowed;
    }
    if (end == group.npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// The symbol's whole path, "Custom\", the group's folders and the name, as the terminal measures it.
std::optional<std::string> path_error(std::string_view name, std::string_view group) {
  std::string path(custom_root);
  if (!group.empty()) {
    path.append(group);
    path += '\\';
  }
  path.append(name);
  if (path.size() <= max_path) return std::nullopt;
  return "invalid group " + quoted(group) + ": the symbol's path " + quoted(path) + " is longer than " +
         std::to_string(max_path) + " characters";
}

}  // namespace

std::optional<std::string> custom_symbol_name_error(std::string_view name, std::string_view group) {
  if (!all_name_chars(name)) return "invalid symbol name " + quoted(name) + ": it may hold only " + allowed;
  if (name.size() > max_name) {
    return "invalid symbol name " + quoted(name) + ": longer than " + std::to_string(max_name) +
           " characters";
  }
  if (!group.empty()) {
    if (auto bad = group_error(group)) return bad;
  }
  return path_error(name, group);
}

}  // namespace lrv::tester
