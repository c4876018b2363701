// The URL reader of the scopes: any text is a URL or none; a URL read holds no blank, control
// character or backslash, its scheme and host are lowercase, its host is the text between "//" and
// the first "/", "?" or "#" (after any user info, before any port), and its port is a port.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/url_parts.h"
#include "oracles/url_parts_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_HOLDS(lrv::fuzzing::url_parts_breach(text, lrv::host::parse_url(text)));
  return 0;
}
