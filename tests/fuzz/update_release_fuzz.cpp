// The update host's release description: any body is one release for the platform, with its
// address and signature, or a refusal that says why; the trusted comment check answers either way.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/update/update_release.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  const lrv::host::ReleaseParse parsed = lrv::host::parse_release(body);
  FUZZ_CHECK(parsed.release.has_value() != !parsed.error.empty());
  if (parsed.release) {
    FUZZ_CHECK(!parsed.release->version.empty() && !parsed.release->url.empty() &&
               !parsed.release->signature.empty());
    FUZZ_CHECK(parsed.release->version.size() + parsed.release->url.size() +
                   parsed.release->signature.size() <=
               size);
  }
  const std::string refusal = lrv::host::check_signed_release(body, "1.2.3");
  // The comment names the version it vouches for, so one that does not hold the version is refused.
  if (body.find("version:1.2.3") == std::string_view::npos) FUZZ_CHECK(!refusal.empty());
  return 0;
}
