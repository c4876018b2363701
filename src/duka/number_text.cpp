#include "duka/number_text.h"

#include <cstdio>

namespace lrv::duka {

std::string zero_padded(int64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  return text;
}

}  // namespace lrv::duka
