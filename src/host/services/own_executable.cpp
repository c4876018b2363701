#include "host/services/own_executable.h"

#include <unistd.h>

#include <climits>

namespace lrv::host {

std::string own_executable_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace lrv::host
