#pragma once

#include <string>

#include "rules.h"

namespace lrv::fuzzing {

// The minisign reader's answers for a signature file checked against a key whose secret half signs
// nothing: given as Base64 (`refusal`, with the trusted comment it handed back) and as it is.
inline std::string minisign_breach(const std::string& refusal, const std::string& comment_before,
                                   const std::string& comment_after, const std::string& raw_refusal) {
  Rules rules;
  rules.check(!refusal.empty(), "no signature passes for data the key never signed");
  rules.check(comment_after == comment_before, "a refused signature hands back no trusted comment");
  rules.check(!raw_refusal.empty(), "a signature file that is not Base64 is refused");
  return rules.broken();
}

}  // namespace lrv::fuzzing
