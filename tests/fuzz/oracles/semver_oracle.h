#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "host/update/semver.h"
#include "rules.h"

namespace lrv::fuzzing {

// What the reader answered for two texts: each read, and the rankings of the pair.
struct SemverAnswer {
  std::optional<host::SemVer> a, b;
  int aa = 0, ab = 0, ba = 0;  // compare(a, a), compare(a, b), compare(b, a)
};

namespace semver_rules {

inline bool numeric(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// semver.org's precedence, written here on its own: the core numbers in order, then a pre-release
// below its release, identifiers one by one (digits by value below words, words by their bytes),
// and a shorter list below a longer one that it begins.
inline int rank(const host::SemVer& a, const host::SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    if (x == y) continue;
    if (numeric(x) && numeric(y))
      return x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : (x < y ? -1 : 1);
    if (numeric(x) != numeric(y)) return numeric(x) ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

// The version's text without its build metadata.
inline std::string text_of(const host::SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre_release.size(); ++i) out += (i ? "." : "-") + v.pre_release[i];
  return out;
}

inline int sign(int x) { return (x > 0) - (x < 0); }

}  // namespace semver_rules

inline std::string semver_breach(std::string_view first, std::string_view second,
                                 const SemverAnswer& answer) {
  using namespace semver_rules;
  Rules rules;
  for (const auto& [text, read] : {std::pair{first, &answer.a}, std::pair{second, &answer.b}}) {
    if (!*read) continue;
    const std::string_view kept = text.substr(0, text.find('+'));
    rules.check(kept == text_of(**read), "a version read is its text, up to any build metadata");
    rules.check(text.find_first_of(" \t\r\n") == std::string_view::npos, "a version read holds no blank");
  }
  if (answer.a) rules.check(answer.aa == 0, "a version ranks equal to itself");
  if (answer.a && answer.b) {
    const int expected = rank(*answer.a, *answer.b);
    rules.check(sign(answer.ab) == expected,
                "versions rank by their numbers, then a pre-release below its release, then its identifiers");
    rules.check(sign(answer.ba) == -expected, "two versions rank in opposite ways each against the other");
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
