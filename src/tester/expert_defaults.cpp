#include "tester/expert_defaults.h"

#include <filesystem>
#include <regex>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "tester/safe_names.h"

namespace lrv::tester {

namespace {

bool is_literal(const std::string& value) {
  static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
  return value == "true" || value == "false" || std::regex_match(value, number);
}

}  // namespace

std::vector<EaParamIn> source_input_defaults(std::string_view source) {
  static const std::regex declaration(
      R"re(^\s*s?input\s+(?:const\s+)?[A-Za-z_][\w:]*\s+([A-Za-z_]\w*)\s*=\s*(?:"((?:[^"\\]|\\[\s\S])*)"|([^;/]*?))\s*;)re");
  std::vector<EaParamIn> out;
  std::string_view rest = source;
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    std::string line(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    std::smatch m;
    if (!std::regex_search(line, m, declaration) || m[1] == "group") continue;
    // a value that opens a string but does not close it (its quote followed by ";") is neither a
    // string nor a literal
    if (!m[2].matched && !is_literal(m[3])) continue;
    out.push_back({m[1], m[2].matched ? m[2].str() : m[3].str(), "param"});
  }
  return out;
}

std::vector<EaParamIn> expert_input_defaults(const std::string& data_dir, const std::string& expert) {
  if (!is_safe_relative_name(expert)) return {};
  std::filesystem::path source =
      std::filesystem::path(data_dir) / "MQL5" / "Experts" / (native_relative_path(expert) + ".mq5");
  auto text = read_text_auto(source.native(), text_file_size, Links::refuse);
  if (!text) return {};
  return source_input_defaults(*text);
}

std::vector<EaParamIn> with_defaults(std::vector<EaParamIn> rows, const std::vector<EaParamIn>& defaults) {
  for (const auto& d : defaults) {
    bool given = false;
    for (const auto& row : rows) given = given || (row.kind != "group" && row.name == d.name);
    if (!given) rows.push_back(d);
  }
  return rows;
}

}  // namespace lrv::tester
