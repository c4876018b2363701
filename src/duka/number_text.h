#pragma once

#include <cstdint>
#include <string>

namespace lrv::duka {

// The decimal digits of a value, zero-padded to at least `width` characters
// (a minus sign counts towards the width).
std::string zero_padded(int64_t value, int width);

}  // namespace lrv::duka
