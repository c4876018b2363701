/*
 * Finds, splits and verifies the head of an HTTP request without copying it, so the views handed
 * out last only as long as the caller's bytes. peek_head finds where a head ends in the bytes as
 * sent, and split_head cuts that range into its parts. head_is_its_parts instead judges a head
 * already cut up in place, by walking it once and accounting for each byte as a part, a blank or
 * an expected NUL.
 */
#include "host/serve/head_checks.h"

#include <algorithm>

namespace lrv::host {

namespace {

// Walks a head read in place from its first byte.
struct InPlace {
  std::string_view head;
  std::size_t at = 0;

  void blanks() {
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) ++at;
  }
  bool cut(std::size_t count = 1) {
    for (std::size_t i = 0; i < count; ++i, ++at)
      if (at >= head.size() || head[at] != '\0') return false;
    return true;
  }
  // The part must start here; an empty one may stand anywhere.
  bool part(std::string_view text) {
    if (text.empty()) return true;
    // Compares addresses, not text: the part must be the very bytes at this position. `at` never
    // passes the head's size, so the subtraction cannot wrap.
    if (text.data() != head.data() + at || text.size() > head.size() - at) return false;
    at += text.size();
    return true;
  }
};

}  // namespace

bool head_is_its_parts(std::string_view head, const HeadParts& parts) {
  InPlace walk{head};
  if (!walk.part(parts.method) || parts.method.empty() || !walk.cut()) return false;
  walk.blanks();
  if (!walk.part(parts.target) || parts.target.empty()) return false;
  walk.blanks();
  if (!walk.cut() || !walk.part(parts.version) || parts.version.empty() || !walk.cut(2)) return false;
  for (const auto& [name, value] : parts.headers) {
    if (name.empty() || !walk.part(name) || !walk.cut()) return false;
    walk.blanks();
    if (!walk.part(value)) return false;
    walk.blanks();
    if (!walk.cut(2)) return false;
  }
  // The last two NULs are the empty line's CR and LF, and no byte may follow them.
  return walk.cut(2) && walk.at == head.size();
}

PeekedHead peek_head(std::string_view sent) {
  PeekedHead head;
  while (head.skipped < sent.size() && (sent[head.skipped] == '\r' || sent[head.skipped] == '\n'))
    ++head.skipped;
  std::size_t line = head.skipped;
  for (std::size_t i = head.skipped; i < sent.size(); ++i) {
    // The scan ends at the empty line, so a NUL in the bytes after the head is not looked at.
    if (sent[i] == '\0') {
      head.verdict = PeekedHead::Verdict::holds_nul;
      return head;
    }
    if (sent[i] != '\n') continue;
    // In "GET / HTTP/1.1\r\n\r\n" the LF at 15 moves `line` to 16; the LF at 17 then follows a CR
    // at 16, so the size is 18.
    if (i == line || (i == line + 1 && sent[line] == '\r')) {
      head.verdict = PeekedHead::Verdict::whole;
      head.size = i + 1 - head.skipped;
      return head;
    }
    line = i + 1;
  }
  return head;
}

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The next line of `rest` without its line end; none when no LF ends it.
std::optional<std::string_view> next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<HeadParts> split_head(std::string_view head) {
  HeadParts parts;
  std::optional<std::string_view> line = next_line(head);
  if (!line) return std::nullopt;
  // The target is whatever lies between the first and last space, so it may hold spaces itself.
  const std::size_t first = line->find(' '), last = line->rfind(' ');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  parts.method = line->substr(0, first);
  parts.target = trimmed(line->substr(first + 1, last - first - 1));
  parts.version = line->substr(last + 1);
  if (parts.method.empty() || parts.target.empty() || parts.version.empty()) return std::nullopt;
  while ((line = next_line(head)) && !line->empty()) {
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    parts.headers.emplace_back(line->substr(0, colon), trimmed(line->substr(colon + 1)));
  }
  // The loop ends at the empty line or when no LF is left; only the latter leaves `line` unset,
  // and such a head is refused.
  if (!line) return std::nullopt;
  return parts;
}

std::optional<std::size_t> content_length_value(std::string_view text) {
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot overflow.
  // Signs and blanks are refused too.
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::size_t n = 0;
  for (char c : text) n = n * 10 + static_cast<std::size_t>(c - '0');
  return n;
}

}  // namespace lrv::host
