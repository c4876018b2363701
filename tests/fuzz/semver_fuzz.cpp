// Semantic versions: any text is a version or none; a version has no blank, ranks equal to itself,
// and two versions rank in opposite ways each against the other.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\n');
  const auto a = lrv::host::parse_semver(text.substr(0, cut));
  const auto b = cut == std::string_view::npos ? a : lrv::host::parse_semver(text.substr(cut + 1));
  if (a) {
    FUZZ_CHECK(text.substr(0, cut).find_first_of(" \t\r") == std::string_view::npos);
    FUZZ_CHECK(lrv::host::compare_semver(*a, *a) == 0);
  }
  if (a && b) {
    const int ab = lrv::host::compare_semver(*a, *b);
    const int ba = lrv::host::compare_semver(*b, *a);
    FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
  }
  return 0;
}
