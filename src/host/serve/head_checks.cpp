#include "host/serve/head_checks.h"

#include <algorithm>

namespace lrv::host {

bool bytes_outside_parts(std::string_view head, const std::vector<std::string_view>& parts) {
  std::vector<bool> covered(head.size(), false);
  for (std::string_view part : parts) {
    if (part.empty() || part.data() < head.data() || part.data() + part.size() > head.data() + head.size())
      continue;
    const auto from = static_cast<std::size_t>(part.data() - head.data());
    std::fill(covered.begin() + static_cast<std::ptrdiff_t>(from),
              covered.begin() + static_cast<std::ptrdiff_t>(from + part.size()), true);
  }
  for (std::size_t i = 0; i < head.size(); ++i)
    if (!covered[i] && head[i] != '\0' && head[i] != ' ' && head[i] != '\t') return true;
  return false;
}

PeekedHead peek_head(std::string_view sent) {
  PeekedHead head;
  while (head.skipped < sent.size() && (sent[head.skipped] == '\r' || sent[head.skipped] == '\n'))
    ++head.skipped;
  std::size_t line = head.skipped;
  for (std::size_t i = head.skipped; i < sent.size(); ++i) {
    if (sent[i] == '\0') {
      head.verdict = PeekedHead::Verdict::holds_nul;
      return head;
    }
    if (sent[i] != '\n') continue;
    if (i == line || (i == line + 1 && sent[line] == '\r')) {
      head.verdict = PeekedHead::Verdict::whole;
      head.size = i + 1 - head.skipped;
      return head;
    }
    line = i + 1;
  }
  return head;
}

std::optional<std::size_t> content_length_value(std::string_view text) {
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::size_t n = 0;
  for (char c : text) n = n * 10 + static_cast<std::size_t>(c - '0');
  return n;
}

}  // namespace lrv::host
