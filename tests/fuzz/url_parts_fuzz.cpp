// The URL reader of the scopes: any text is a URL or none; a URL read holds no blank, control
// character or backslash, its scheme and host are lowercase and its port is a port.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = lrv::host::parse_url(text);
  if (!url) return 0;
  FUZZ_CHECK(std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7f || c == '\\';
  }));
  const auto lower = [](char c) { return !std::isupper(static_cast<unsigned char>(c)); };
  FUZZ_CHECK(!url->scheme.empty() && std::all_of(url->scheme.begin(), url->scheme.end(), lower));
  FUZZ_CHECK(std::all_of(url->host.begin(), url->host.end(), lower));
  FUZZ_CHECK(url->port >= 0 && url->port <= 65535);
  FUZZ_CHECK(url->scheme.size() + url->host.size() + url->rest.size() <= text.size());
  return 0;
}
