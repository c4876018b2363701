/*
 * Turns answers into the JSON text sent back, checks how deeply a call's text is nested, and
 * escapes control characters in text. The depth check is a plain scan without recursion, so it can
 * run on text of any depth before a parser sees it. Both answer_text overloads hold the result to
 * a byte limit, and one_line builds on append_control_escape.
 */
#include "host/wire_text.h"

#include <cstdio>

namespace lrv::host {

// Brackets inside strings do not count, and a backslash hides the next character, so \" does not
// end a string. With limit 2, "[[1]]" passes and "[[[1]]]" is refused at its third bracket.
bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Closers without an opener are ignored below, which keeps the unsigned depth from wrapping
      // under zero.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> depth_refusal(std::string_view text) {
  if (nesting_within(text, max_call_depth)) return std::nullopt;
  return "the arguments are nested more than " + std::to_string(max_call_depth) + " levels deep";
}

std::string answer_text(const Answer& a, std::size_t limit) {
  std::string text;
  if (a.ok && !a.value_text.empty()) {
    // The value text goes in as it stands, so it must already be valid JSON.
    text = "{\"ok\":true,\"value\":" + a.value_text + "}";
  } else {
    nlohmann::json body = a.ok ? nlohmann::json{{"ok", true}, {"value", a.value}}
                               : nlohmann::json{{"ok", false}, {"error", a.error}};
    // Invalid UTF-8 becomes U+FFFD; the default handler would throw instead.
    text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (text.size() > limit) return R"({"ok":false,"error":"result too large"})";
  return text;
}

std::string answer_text(Answer&& a, std::size_t limit) {
  // The cast picks the const overload; without it this call would choose itself again and never
  // end.
  if (!a.ok || a.value_text.empty()) return answer_text(static_cast<const Answer&>(a), limit);
  static constexpr std::string_view before = "{\"ok\":true,\"value\":";
  std::string text = std::move(a.value_text);
  // The wrapper adds 19 bytes in front and 1 behind, so with a limit of 100 a value of 80 bytes
  // passes and one of 81 is refused before the text grows.
  if (text.size() + before.size() + 1 > limit) return R"({"ok":false,"error":"result too large"})";
  text.insert(0, before);
  text += '}';
  return text;
}

bool append_control_escape(std::string& out, std::string_view text, std::size_t& i) {
  auto c = static_cast<unsigned char>(text[i]);
  char buf[16];
  switch (c) {
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\0':
      out += "\\0";
      return true;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
    out += buf;
    return true;
  }
  // U+0080 to U+009F, the C1 controls (U+0085 is a line break).
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
    out += buf;
    ++i;
    return true;
  }
  return false;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // On true, i stands on the last byte consumed, and the loop's own step moves past it.
    if (append_control_escape(out, text, i)) continue;
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029, the line and paragraph separators.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u{2028}" : "\\u{2029}";
      // Two steps here and one from the loop pass all three bytes of the separator.
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace lrv::host
