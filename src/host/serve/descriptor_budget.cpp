#include "host/serve/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

namespace lrv::host {

namespace {

// The kernel refuses more descriptors than this whatever the hard limit says.
constexpr rlim_t most_descriptors = rlim_t{1} << 20;

}  // namespace

unsigned connection_budget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return own_descriptors;
  const rlim_t hard = std::min(limit.rlim_max, most_descriptors);
  if (limit.rlim_cur < hard) {
    rlimit raised{hard, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = hard;
  }
  const rlim_t files = std::min(limit.rlim_cur, most_descriptors);
  return static_cast<unsigned>(files > 2 * own_descriptors ? files - own_descriptors : files / 2);
}

}  // namespace lrv::host
