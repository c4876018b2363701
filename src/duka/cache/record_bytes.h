#pragma once

#include <bit>
#include <cstdint>

namespace lrv::duka {

// The little-endian fields of the cache's record files.

inline uint32_t get_u32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint64_t get_u64(const unsigned char* p) {
  return uint64_t{get_u32(p)} | uint64_t{get_u32(p + 4)} << 32;
}

inline double get_f64(const unsigned char* p) { return std::bit_cast<double>(get_u64(p)); }
inline float get_f32(const unsigned char* p) { return std::bit_cast<float>(get_u32(p)); }

}  // namespace lrv::duka
