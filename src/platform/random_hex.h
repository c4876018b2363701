#pragma once

#include <cstddef>
#include <string>

namespace lrv::platform {

// `bytes` random bytes from the kernel, written as lowercase hex.
std::string random_hex(std::size_t bytes);

}  // namespace lrv::platform
