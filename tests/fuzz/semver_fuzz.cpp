// Semantic versions: any text is a version or none, read as its text says, and two versions rank
// by semver.org's precedence (a pre-release below its release), each way the opposite of the other.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/update/semver.h"
#include "oracles/semver_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\n');
  const std::string_view first = text.substr(0, cut);
  const std::string_view second = cut == std::string_view::npos ? first : text.substr(cut + 1);
  lrv::fuzzing::SemverAnswer answer{lrv::host::parse_semver(first), lrv::host::parse_semver(second)};
  if (answer.a) answer.aa = lrv::host::compare_semver(*answer.a, *answer.a);
  if (answer.a && answer.b) {
    answer.ab = lrv::host::compare_semver(*answer.a, *answer.b);
    answer.ba = lrv::host::compare_semver(*answer.b, *answer.a);
  }
  FUZZ_HOLDS(lrv::fuzzing::semver_breach(first, second, answer));
  return 0;
}
