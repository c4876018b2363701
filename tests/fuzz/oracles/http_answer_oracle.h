#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/net/http_transfer.h"
#include "rules.h"

namespace lrv::fuzzing {

// The HTTP client's reading of `answer` (what the server sent) with a body cap of `cap`.
inline std::string http_answer_breach(std::string_view answer, const host::HttpReply& reply,
                                      std::size_t cap) {
  Rules rules;
  if (!reply.error.empty()) return rules.broken();
  rules.check(reply.status >= 100 && reply.status <= 999, "a status has three digits");
  // The cap holds for the body as the reader hands it on: unpacked, when the answer was encoded.
  rules.check(reply.body.size() <= cap, "a body is within the cap once unpacked, else \"answer too large\"");
  const bool encoded = std::any_of(reply.headers.begin(), reply.headers.end(),
                                   [](const auto& h) { return h.first == "content-encoding"; });
  rules.check(encoded || reply.body.size() <= answer.size(),
              "a body that is not encoded comes from the answer");
  for (const auto& [name, value] : reply.headers) {
    rules.check(std::none_of(name.begin(), name.end(),
                             [](char c) { return std::isupper(static_cast<unsigned char>(c)); }),
                "header names are lowercase");
    rules.check(name.size() + value.size() <= answer.size(), "headers come from the answer");
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
