#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rules.h"

namespace lrv::fuzzing {

namespace head_rules {

// Whether the first head of what is sent holds a NUL: the bytes before its first empty line, lines
// ending at LF, after the empty lines a client may send before it.
inline bool first_head_holds_nul(std::string_view sent) {
  const std::size_t from = sent.find_first_not_of("\r\n");
  if (from == std::string_view::npos) return false;
  std::string_view head = sent.substr(from);
  for (std::string_view end : {"\n\n", "\n\r\n"}) {
    const std::size_t at = head.find(end);
    if (at != std::string_view::npos) head = head.substr(0, at);
  }
  return head.find('\0') != std::string_view::npos;
}

}  // namespace head_rules

// What serve mode answered (`reply`, all it sent until it closed) to the bytes `sent` on one connection.
inline std::string serve_head_breach(std::string_view sent, std::string_view reply) {
  Rules rules;
  rules.check(reply.empty() || reply.starts_with("HTTP/1."), "an answer is HTTP");
  rules.check(!head_rules::first_head_holds_nul(sent) || !reply.starts_with("HTTP/1.1 200"),
              "a first head that holds a NUL is never answered 200");
  return rules.broken();
}

}  // namespace lrv::fuzzing
