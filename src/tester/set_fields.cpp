#include "tester/set_fields.h"

#include <map>

#include "lib/text_codec.h"
#include "tester/set_text.h"

namespace lrv::tester {

namespace {

// Each name's text from its first "||" on, from the lines of a ".set" text.
std::map<std::string, std::string> fields_by_name(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string line = trim_white_space(text.substr(0, lf));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.empty() || line[0] == ';' || line[0] == '[') continue;
    auto eq = line.find('=');
    auto bars = line.find("||");
    if (eq == std::string::npos || bars == std::string::npos || bars < eq) continue;
    out.emplace(trim_white_space(std::string_view(line).substr(0, eq)), line.substr(bars));
  }
  return out;
}

}  // namespace

std::string format_set_keeping_fields(const std::vector<EaParamIn>& rows, std::string_view old_text) {
  auto fields = fields_by_name(old_text);
  std::vector<EaParamIn> kept = rows;
  for (auto& row : kept) {
    if (row.kind == "group" || row.value.find("||") != std::string::npos) continue;
    if (auto it = fields.find(row.name); it != fields.end()) row.value += it->second;
  }
  return format_set_text(kept);
}

}  // namespace lrv::tester
