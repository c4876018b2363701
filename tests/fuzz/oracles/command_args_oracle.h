#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/result.h"
#include "rules.h"

namespace lrv::fuzzing {

inline constexpr const char* command_arg_refusal = "invalid args `value` for command `fuzz_command`: ";

namespace arg_rules {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Whether the plain kinds read are the JSON value itself.
template <class T>
bool same_value(const nlohmann::json& value, const T& read) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.is_string() && value.get_ref<const std::string&>() == read;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value.is_boolean() && value.get<bool>() == read;
  } else if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer()) return false;
    return value.is_number_unsigned() ? std::cmp_equal(read, value.get<std::uint64_t>())
                                      : std::cmp_equal(read, value.get<std::int64_t>());
  } else if constexpr (std::is_same_v<T, double>) {
    return value.is_number() && read == value.get<double>();
  } else if constexpr (is_optional<T>::value) {
    return read ? same_value(value, *read) : value.is_null();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!value.is_array() || value.size() != read.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i)
      if (!same_value(value[i], read[i])) return false;
    return true;
  } else {
    return value.is_array() && value.size() == read.size();
  }
}

}  // namespace arg_rules

// The argument `value` read as a T: the value itself, or the reader's own refusal.
template <class T>
std::string command_arg_breach(const nlohmann::json& value, const Result<T>& read) {
  Rules rules;
  if (!read.ok()) {
    rules.check(read.error().starts_with(command_arg_refusal), "a refusal is the reader's own");
    return rules.broken();
  }
  rules.check(arg_rules::same_value(value, read.value()), "an argument read is the value given");
  return rules.broken();
}

}  // namespace lrv::fuzzing
