// The oracles of the updater's readers refuse each wrong answer their reader could give: a
// pre-release above its release, a host read past "?" or "#", a trusted-comment field matched by
// its beginning.
#include <gtest/gtest.h>

#include "oracle_cases.h"
#include "semver_oracle.h"
#include "update_release_oracle.h"
#include "url_parts_oracle.h"

using lrv::fuzzing::OracleCase;
using lrv::host::SemVer;

namespace {

SemVer v(std::uint64_t major, std::uint64_t minor, std::uint64_t patch, std::vector<std::string> pre = {}) {
  return {major, minor, patch, std::move(pre)};
}

// The answer of a reader that reads both texts as given and ranks them `ab` (and the other way round).
lrv::fuzzing::SemverAnswer ranked(SemVer a, SemVer b, int ab) { return {a, b, 0, ab, -ab}; }

}  // namespace

TEST(SemverOracle, RefusesEachWrongReadingAndRanking) {
  using lrv::fuzzing::semver_breach;
  const SemVer rc = v(1, 0, 0, {"rc", "1"});
  const SemVer release = v(1, 0, 0);
  lrv::fuzzing::expect_verdicts({
      {"a pre-release below its release", semver_breach("1.0.0-rc.1", "1.0.0", ranked(rc, release, -1)), ""},
      {"a pre-release above its release", semver_breach("1.0.0-rc.1", "1.0.0", ranked(rc, release, 1)),
       "a pre-release below its release"},
      {"a pre-release equal to its release", semver_breach("1.0.0-rc.1", "1.0.0", ranked(rc, release, 0)),
       "a pre-release below its release"},
      {"numbers ranked as text", semver_breach("1.10.0", "1.9.0", ranked(v(1, 10, 0), v(1, 9, 0), -1)),
       "rank by their numbers"},
      {"numeric identifiers ranked as text",
       semver_breach("1.0.0-2", "1.0.0-10", ranked(v(1, 0, 0, {"2"}), v(1, 0, 0, {"10"}), 1)), "identifiers"},
      {"a word below digits",
       semver_breach("1.0.0-alpha", "1.0.0-1", ranked(v(1, 0, 0, {"alpha"}), v(1, 0, 0, {"1"}), -1)),
       "identifiers"},
      {"a shorter list above the longer it begins",
       semver_breach("1.0.0-a", "1.0.0-a.1", ranked(v(1, 0, 0, {"a"}), v(1, 0, 0, {"a", "1"}), 1)),
       "identifiers"},
      {"build metadata kept in the ranking", semver_breach("1.0.0+b", "1.0.0", ranked(release, release, 1)),
       "rank by their numbers"},
      {"the pair ranked the same way both ways",
       semver_breach("1.0.0", "2.0.0", lrv::fuzzing::SemverAnswer{release, v(2, 0, 0), 0, -1, -1}),
       "opposite ways"},
      {"a version unequal to itself",
       semver_breach("1.0.0", "1.0.0", lrv::fuzzing::SemverAnswer{release, release, 1}), "equal to itself"},
      {"a version read unlike its text", semver_breach("1.2.3", "1.2.3", {v(1, 2, 4), v(1, 2, 4)}),
       "its text"},
      {"a pre-release dropped", semver_breach("1.2.3-rc", "1.2.3-rc", {v(1, 2, 3), v(1, 2, 3)}), "its text"},
      {"blanks taken", semver_breach("1.2.3 ", "1.2.3 ", {v(1, 2, 3), v(1, 2, 3)}), "its text"},
      {"nothing read", semver_breach("x", "1.0.0", {std::nullopt, release}), ""},
  });
}

TEST(UrlPartsOracle, RefusesEachWrongReading) {
  using lrv::fuzzing::url_parts_breach;
  auto url = [](std::string scheme, bool authority, bool userinfo, std::string host, int port,
                std::string rest) {
    return std::optional<lrv::host::UrlParts>(
        lrv::host::UrlParts{scheme, authority, userinfo, host, port, rest});
  };
  lrv::fuzzing::expect_verdicts({
      {"a plain address",
       url_parts_breach("https://api.example/x", url("https", true, false, "api.example", 443, "/x")), ""},
      {"user info and port",
       url_parts_breach("http://u:p@127.0.0.1:8080/", url("http", true, true, "127.0.0.1", 8080, "/")), ""},
      {"an IPv6 host", url_parts_breach("http://[::1]:9/", url("http", true, false, "[::1]", 9, "/")), ""},
      {"the authority ending only at \"/\"",
       url_parts_breach("http://127.0.0.1?@evil.example/", url("http", true, true, "evil.example", 80, "/")),
       "the first \"/\", \"?\" or \"#\""},
      {"the authority running past \"#\"",
       url_parts_breach("http://127.0.0.1#@evil.example/", url("http", true, true, "evil.example", 80, "/")),
       "the first \"/\", \"?\" or \"#\""},
      {"user info taken as the host",
       url_parts_breach("http://evil.example@127.0.0.1/", url("http", true, true, "evil.example", 80, "/")),
       "the host"},
      {"user info not seen",
       url_parts_breach("http://a@127.0.0.1/", url("http", true, false, "127.0.0.1", 80, "/")), "user info"},
      {"a host kept in capitals",
       url_parts_breach("http://API.example/", url("http", true, false, "API.example", 80, "/")),
       "lowercase"},
      {"a scheme kept in capitals", url_parts_breach("HTTP://a/", url("HTTP", true, false, "a", 80, "/")),
       "scheme"},
      {"a port out of range", url_parts_breach("http://a:99999/", url("http", true, false, "a", 99999, "/")),
       "port"},
      {"a blank taken", url_parts_breach("http://a/ b", url("http", true, false, "a", 80, "/ b")), "blank"},
      {"an authority made up", url_parts_breach("mailto:a@b", url("mailto", true, true, "b", 0, "")),
       "authority"},
      {"nothing read", url_parts_breach("http://a b/", std::nullopt), ""},
  });
}

TEST(UpdateReleaseOracle, RefusesEachWrongAnswer) {
  using lrv::fuzzing::update_release_breach;
  const std::string body = "timestamp:1767225600\tfile:lorvane-studio\tversion:1.2.3\ttarget:linux-x86_64";
  const lrv::host::ReleaseParse no_json{std::nullopt, "the release description is not a JSON object"};
  const std::string refused = "the update's signature is not for version 1.2.3";
  const std::string release_json =
      R"({"version":"1.2.3","platforms":{"linux-x86_64":{"url":"https://u/x","signature":"c2ln"}}})";
  const lrv::host::ReleaseParse release{lrv::host::Release{"1.2.3", {}, {}, "https://u/x", "c2ln"}, {}};
  lrv::fuzzing::expect_verdicts({
      {"whole fields vouch", update_release_breach(body, no_json, "1.2.3", ""), ""},
      {"a comment for another version refused",
       update_release_breach("version:1.2.30 target:linux-x86_64", no_json, "1.2.3", refused), ""},
      {"a field matched by its beginning",
       update_release_breach("version:1.2.30 target:linux-x86_64", no_json, "1.2.3", ""), "whole fields"},
      {"a field matched inside another",
       update_release_breach("xversion:1.2.3 target:linux-x86_64", no_json, "1.2.3", ""), "whole fields"},
      {"a target matched by its beginning",
       update_release_breach("version:1.2.3 target:linux-x86_64-musl", no_json, "1.2.3", ""), "whole fields"},
      {"no target", update_release_breach("version:1.2.3", no_json, "1.2.3", ""), "whole fields"},
      {"whole fields refused", update_release_breach(body, no_json, "1.2.3", refused), "whole fields"},
      {"a release read", update_release_breach(release_json, release, "1.2.3", refused), ""},
      {"neither release nor refusal",
       update_release_breach(release_json, lrv::host::ReleaseParse{std::nullopt, ""}, "1.2.3", refused),
       "a release or a refusal"},
      {"a release without its address",
       update_release_breach(release_json,
                             lrv::host::ReleaseParse{lrv::host::Release{"1.2.3", {}, {}, "", "c2ln"}, {}},
                             "1.2.3", refused),
       "address"},
      {"a release's texts not from the body", update_release_breach("{}", release, "1.2.3", refused),
       "come from the description"},
  });
}
