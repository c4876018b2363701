#include "cached_inputs.h"

#include <map>

#include "text_lines.h"

namespace lrv::fake {

namespace {

// Each "name=rest" line of a ".set" text.
InputRows set_lines(const std::string& text) {
  InputRows rows;
  for (const std::string& line : text_lines(text)) {
    auto eq = line.find('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    rows.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return rows;
}

}  // namespace

InputRows cached_set_inputs(const std::string& text) {
  InputRows rows = set_lines(text);
  for (auto& [name, value] : rows) value = value.substr(0, value.find("||"));
  return rows;
}

std::string cached_set_text(const InputRows& used, const std::string& old_text) {
  std::map<std::string, std::string> fields;
  for (const auto& [name, rest] : set_lines(old_text)) {
    if (auto bars = rest.find("||"); bars != std::string::npos) fields[name] = rest.substr(bars);
  }
  std::string out = "; cached by the tester\r\n";
  for (const auto& [name, given] : used) {
    std::string value = given.substr(0, given.find("||"));
    std::string rest = given.find("||") != std::string::npos ? given.substr(given.find("||"))
                       : fields.count(name)                  ? fields[name]
                                                             : "||" + value + "||1||" + value + "||N";
    out += name + "=" + value + rest + "\r\n";
  }
  return out;
}

}  // namespace lrv::fake
