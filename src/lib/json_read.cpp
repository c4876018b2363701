#include "lib/json_read.h"

#include <limits>

namespace lrv {

namespace {

// A JSON integer as sign and magnitude; false for any other value.
bool integer_parts(const nlohmann::json& v, bool& negative, std::uint64_t& magnitude,
                   std::int64_t& signed_value) {
  if (v.is_number_unsigned()) {
    negative = false;
    magnitude = v.get<std::uint64_t>();
    return true;
  }
  if (v.is_number_integer()) {
    signed_value = v.get<std::int64_t>();
    negative = signed_value < 0;
    magnitude = negative ? 0 : static_cast<std::uint64_t>(signed_value);
    return true;
  }
  return false;
}

template <class T>
bool read_integer(const nlohmann::json& v, T& out, std::string& refusal, const char* expected) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  std::int64_t signed_value = 0;
  if (!integer_parts(v, negative, magnitude, signed_value)) {
    refusal = invalid_type(v, expected);
    return false;
  }
  if (negative) {
    if constexpr (std::is_signed_v<T>) {
      if (signed_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        out = static_cast<T>(signed_value);
        return true;
      }
    }
  } else if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    out = static_cast<T>(magnitude);
    return true;
  }
  refusal = invalid_value(v, expected);
  return false;
}

}  // namespace

bool read_json(const nlohmann::json& v, std::string& out, std::string& refusal) {
  if (!v.is_string()) {
    refusal = invalid_type(v, "a string");
    return false;
  }
  out = v.get<std::string>();
  return true;
}

bool read_json(const nlohmann::json& v, bool& out, std::string& refusal) {
  if (!v.is_boolean()) {
    refusal = invalid_type(v, "a boolean");
    return false;
  }
  out = v.get<bool>();
  return true;
}

bool read_json(const nlohmann::json& v, std::int32_t& out, std::string& refusal) {
  return read_integer(v, out, refusal, "i32");
}

bool read_json(const nlohmann::json& v, std::uint32_t& out, std::string& refusal) {
  return read_integer(v, out, refusal, "u32");
}

bool read_json(const nlohmann::json& v, std::int64_t& out, std::string& refusal) {
  return read_integer(v, out, refusal, "i64");
}

bool read_json(const nlohmann::json& v, std::uint64_t& out, std::string& refusal) {
  return read_integer(v, out, refusal, "u64");
}

bool read_json(const nlohmann::json& v, double& out, std::string& refusal) {
  if (!v.is_number()) {
    refusal = invalid_type(v, "f64");
    return false;
  }
  out = v.get<double>();
  return true;
}

}  // namespace lrv
