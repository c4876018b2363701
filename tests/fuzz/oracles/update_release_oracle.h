#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "host/update/update_release.h"
#include "rules.h"

namespace lrv::fuzzing {

namespace release_rules {

// Whether `field` is one whole field of `text` split at tabs and spaces.
inline bool whole_field(std::string_view text, std::string_view field) {
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \t", from), text.size());
    if (text.substr(from, end - from) == field) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace release_rules

// `body` read as a release description, and as the trusted comment of a package offered as
// `version`: the reader's answers `parsed` and `refusal`.
inline std::string update_release_breach(std::string_view body, const host::ReleaseParse& parsed,
                                         std::string_view version, const std::string& refusal) {
  Rules rules;
  rules.check(parsed.release.has_value() != !parsed.error.empty(), "a description is a release or a refusal");
  if (parsed.release) {
    rules.check(!parsed.release->version.empty() && !parsed.release->url.empty() &&
                    !parsed.release->signature.empty(),
                "a release has its version, address and signature");
    rules.check(
        parsed.release->version.size() + parsed.release->url.size() + parsed.release->signature.size() <=
            body.size(),
        "a release's texts come from the description");
  }
  const bool vouches = release_rules::whole_field(body, "version:" + std::string(version)) &&
                       release_rules::whole_field(body, "target:" + std::string(host::update_platform));
  rules.check(
      refusal.empty() == vouches,
      "only the whole fields \"version:\" and \"target:\" with the release's version and platform vouch");
  return rules.broken();
}

}  // namespace lrv::fuzzing
