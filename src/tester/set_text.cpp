#include "tester/set_text.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "lib/text_codec.h"

namespace lrv::tester {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with at most one point and at least one digit, an
// optional exponent; or inf, infinity, nan in any case.
bool is_float_text(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view body = s.substr(i);
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity") || ascii_iequals(body, "nan"))
    return true;
  bool digit = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
  }
  return true;
}

std::vector<std::string_view> split_fields(std::string_view rest) {
  std::vector<std::string_view> fields;
  while (true) {
    auto bar = rest.find("||");
    fields.push_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    rest.remove_prefix(bar + 2);
  }
}

std::string heading_title(std::string_view body) {
  std::string kept;
  for (char c : body) {
    if (c != '<' && c != '=' && c != '>') kept.push_back(c);
  }
  return trim_white_space(kept);
}

}  // namespace

bool is_not_integer(std::string_view text) {
  std::string t = trim_white_space(text);
  if (t.empty()) return false;
  std::size_t start = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (start == t.size()) return true;
  for (std::size_t i = start; i < t.size(); ++i) {
    if (!is_digit(t[i])) return true;
  }
  // from_chars takes a leading "-" but not "+".
  std::int64_t v = 0;
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  return ec != std::errc{} || end != t.data() + t.size();
}

std::string set_value_type(std::string_view value, const std::vector<std::string_view>& optimisation) {
  if (ascii_iequals(value, "true") || ascii_iequals(value, "false")) return "bool";
  if (!is_float_text(value)) return "string";
  if (is_not_integer(value)) return "double";
  for (auto field : optimisation) {
    if (is_not_integer(field)) return "double";
  }
  return "int";
}

std::vector<EaParam> parse_set_text(std::string_view text, std::optional<std::string_view> section) {
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  std::vector<EaParam> rows;
  bool inside = !section.has_value();
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string line = trim_white_space(text.substr(0, lf));
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);

    if (line.empty() || line.starts_with("//")) continue;
    if (line[0] == '[') {
      std::string header = "[";
      if (section) header.append(*section) += ']';
      inside = !section || ascii_iequals(line, header);
      continue;
    }
    if (line[0] == ';') {
      std::size_t semis = line.find_first_not_of(';');
      std::string body =
          trim_white_space(semis == std::string::npos ? "" : std::string_view(line).substr(semis));
      if (!inside) continue;
      if (!body.starts_with("<<") && body.find("===") == std::string::npos) continue;
      std::string title = heading_title(body);
      if (!title.empty()) rows.push_back({std::move(title), "", "group", "string"});
      continue;
    }
    if (!inside) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trim_white_space(std::string_view(line).substr(0, eq));
    std::vector<std::string_view> fields = split_fields(std::string_view(line).substr(eq + 1));
    std::string value = trim_white_space(fields.front());
    std::vector<std::string_view> optimisation;
    if (fields.size() >= 3) optimisation.assign(fields.begin() + 1, fields.end() - 1);
    if (name.empty()) continue;
    std::string ptype = set_value_type(value, optimisation);
    rows.push_back({std::move(name), std::move(value), "param", std::move(ptype)});
  }
  return rows;
}

std::string format_set_text(const std::vector<EaParamIn>& rows) {
  std::string out = "; saved by Lorvane Studio\r\n";
  for (const auto& row : rows) {
    if (row.kind == "group") {
      out += "; << === " + row.name + " === >>\r\n";
    } else {
      out += row.name + "=" + row.value + "\r\n";
    }
  }
  return out;
}

}  // namespace lrv::tester
