#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lrv::host {

// The update host's platform key of this build.
inline constexpr std::string_view update_platform = "linux-x86_64";

// One release as the update host describes it: {"version", "notes",
// "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}, where the
// signature is the Base64 of the package's whole minisign signature file.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

struct ReleaseParse {
  std::optional<Release> release;
  std::string error;  // why the description was refused, when `release` is empty
};

// Reads the body of a 200 answer to the update check for `platform`.
ReleaseParse parse_release(std::string_view body, std::string_view platform = update_platform);

// Whether the trusted comment of a package's signature names the release it
// is offered as: among its fields, split at tabs and spaces, "version:" with
// the version and "target:" with the platform, as in
// "timestamp:1746093600\tfile:lorvane-studio\tversion:0.2.7\ttarget:linux-x86_64".
// So a package signed for another release cannot pass for this one.
// Answers an empty text when it does, else why not.
std::string check_signed_release(std::string_view trusted_comment, std::string_view version,
                                 std::string_view platform = update_platform);

}  // namespace lrv::host
