// The update host's release description: any body is one release for the platform, with its
// address and signature, or a refusal that says why; read as a trusted comment, it vouches for
// version 1.2.3 exactly when its whole fields name that version and the platform.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/update/update_release.h"
#include "oracles/update_release_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  FUZZ_HOLDS(lrv::fuzzing::update_release_breach(body, lrv::host::parse_release(body), "1.2.3",
                                                 lrv::host::check_signed_release(body, "1.2.3")));
  return 0;
}
