/*
 * Turns the text of an MQL5 script into C++ by scanning characters rather than parsing the
 * language. mql5_to_cpp cuts the source into lines, gives #property and input lines their own
 * treatment and passes the rest to one Turner. The Turner gathers plain code and sends it through
 * code_part whenever a literal or a comment interrupts it, so the regular expressions never see
 * quoted or commented text. Whether a block comment is still open is the one state kept from line
 * to line. Every source line yields one output line, which keeps the compiler's line numbers true
 * to the script.
 */
#include "mql5_to_cpp.h"

#include <cstdio>
#include <regex>
#include <vector>

namespace lrv::mql5 {

namespace {

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Years run from March here, so a leap day falls last. For 1970-01-01, y is 1969, era 4, yoe 369
  // and doy 306, giving doe 135080; 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// D'yyyy.mm.dd hh:mi[:ss]' as Unix seconds.
std::string datetime_literal(const std::string& text) {
  // sscanf leaves the fields it does not reach at these defaults, so a literal without seconds
  // means second 0: D'2100.01.01 00:00' gives datetime(4102444800).
  int y = 1970, m = 1, d = 1, h = 0, mi = 0, s = 0;
  std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d", &y, &m, &d, &h, &mi, &s);
  long long t =
      days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return "datetime(" + std::to_string(t) + ")";
}

// Code outside literals and comments: dynamic arrays and MQL5's 64-bit long.
std::string code_part(const std::string& code) {
  static const std::regex array_param(R"(\b([A-Za-z_]\w*)\s+&\s*([A-Za-z_]\w*)\s*\[\s*\])");
  static const std::regex array_var(R"(\b([A-Za-z_]\w*)\s+([A-Za-z_]\w*)\s*\[\s*\])");
  static const std::regex long_word(R"(\blong\b)");
  // The array patterns need empty brackets: const long &t[] becomes const array<mql_long> &t,
  // while long t[4] only becomes mql_long t[4].
  std::string out = std::regex_replace(code, long_word, "mql_long");
  out = std::regex_replace(out, array_param, "array<$1> &$2");
  return std::regex_replace(out, array_var, "array<$1> $2");
}

// Where the literal that starts at `at` (its opening quote) ends, past its closing quote.
size_t literal_end(std::string_view line, size_t at) {
  char quote = line[at];
  size_t i = at + 1;
  while (i < line.size() && line[i] != quote) i += line[i] == '\\' ? 2 : 1;
  // A backslash as the line's last character steps i past the end, and an unclosed literal reaches
  // it; both answer line.size().
  return i < line.size() ? i + 1 : line.size();
}

struct Turner {
  bool in_block_comment = false;

  std::string line(std::string_view text) {
    std::string out, code;
    size_t i = 0;
    auto flush = [&] {
      out += code_part(code);
      code.clear();
    };
    while (i < text.size()) {
      if (in_block_comment) {
        size_t end = text.find("*/", i);
        size_t stop = end == std::string_view::npos ? text.size() : end + 2;
        out += text.substr(i, stop - i);
        in_block_comment = end == std::string_view::npos;
        i = stop;
        continue;
      }
      char c = text[i];
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        flush();
        out += text.substr(i);
        return out;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        flush();
        in_block_comment = true;
        out += "/*";
        i += 2;
        continue;
      }
      if (c == '"') {
        flush();
        size_t end = literal_end(text, i);
        out += "string(" + std::string(text.substr(i, end - i)) + ")";
        i = end;
        continue;
      }
      if (c == '\'') {
        size_t end = literal_end(text, i);
        // Only a D that stands alone marks a date; in a name such as ID it belongs to the
        // identifier and the quotes hold a character.
        bool datetime = !code.empty() && code.back() == 'D' &&
                        (code.size() < 2 || !identifier_char(code[code.size() - 2]));
        if (datetime) {
          // The D must go before flush, or it would be written out in front of the number.
          code.pop_back();
          flush();
          out += datetime_literal(std::string(text.substr(i + 1, end - i - 2)));
        } else {
          flush();
          out += text.substr(i, end - i);
        }
        i = end;
        continue;
      }
      code += c;
      ++i;
    }
    flush();
    return out;
  }
};

// `#property name value` as a constant of the script.
std::string property_line(std::string_view rest) {
  size_t start = rest.find_first_not_of(" \t");
  size_t end = rest.find_first_of(" \t", start);
  std::string name(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  std::string value = "\"\"";
  if (end != std::string_view::npos) {
    size_t v = rest.find_first_not_of(" \t", end);
    if (v != std::string_view::npos) value = std::string(rest.substr(v));
  }
  return "[[maybe_unused]] static const char* const property_" + name + " = " + value + ";";
}

}  // namespace

std::string mql5_to_cpp(std::string_view source, const std::string& name, const std::string& source_path) {
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  std::string out = "// Made from " + source_path + " by the test build; not to be edited.\n";
  out += "#include \"tests/mql5_model/mql5.h\"\n";
  out += "namespace lrv::mql5::scripts {\nnamespace " + name + "_text {\n";
  out += "#line 1 \"" + source_path + "\"\n";
  Turner turner;
  size_t at = 0;
  while (at < source.size()) {
    size_t lf = source.find('\n', at);
    std::string_view text =
        source.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    at = lf == std::string_view::npos ? source.size() : lf + 1;
    size_t first = text.find_first_not_of(" \t");
    std::string_view body = first == std::string_view::npos ? std::string_view() : text.substr(first);
    // Inside a block comment such a line is plain text and must go through the Turner, which looks
    // for the closing mark.
    if (!turner.in_block_comment && body.starts_with("#property")) {
      out += property_line(body.substr(9)) + "\n";
    } else if (!turner.in_block_comment && body.starts_with("input ")) {
      out += turner.line(body.substr(6)) + "\n";
    } else {
      out += turner.line(text) + "\n";
    }
  }
  out += "}  // namespace " + name + "_text\n";
  out += "void " + name + "() { " + name + "_text::OnStart(); }\n";
  // The raw string ends at the first )lrvmql5 followed by a quote, so the script may not contain
  // that sequence.
  out += "std::string_view " + name + "_source() {\n  return R\"lrvmql5(" + std::string(source) +
         ")lrvmql5\";\n}\n";
  out += "}  // namespace lrv::mql5::scripts\n";
  return out;
}

}  // namespace lrv::mql5
