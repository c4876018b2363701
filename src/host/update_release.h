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

}  // namespace lrv::host
