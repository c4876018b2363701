/*
 * Writes diagnostic lines to standard error, asking the environment afresh at each call.
 */
#include "platform/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lrv::platform {

bool debug_logging() {
  const char* v = std::getenv("LRV_LOG");
  return v && std::strcmp(v, "debug") == 0;
}

void debug_log(std::string_view line) {
  if (!debug_logging()) return;
  // The precision bounds the output, since a string_view need not end in NUL.
  std::fprintf(stderr, "lrv: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace lrv::platform
