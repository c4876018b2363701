#include "tester/safe_names.h"

namespace lrv::tester {

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_safe_relative_name(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return false;
  while (true) {
    auto sep = name.find_first_of("/\\");
    if (!is_safe_file_name(name.substr(0, sep))) return false;
    if (sep == std::string_view::npos) return true;
    name.remove_prefix(sep + 1);
  }
}

std::string native_relative_path(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace lrv::tester
