#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lrv {

// How a refusal names the JSON value that was sent: "null", "boolean `true`",
// "integer `5`", "floating point `12.0`", "string \"x\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

// "invalid type: {}, expected {}"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// "invalid value: {}, expected {}"
std::string invalid_value(const nlohmann::json& value, std::string_view expected);

// "invalid length {}, expected {}"
std::string invalid_length(std::size_t length, std::string_view expected);

// "missing field `{}`"
std::string missing_field(std::string_view key);

// The shortest decimal that reads back as the same double, without exponent,
// keeping ".0" on a whole number (12.0, 0.0000001, 1000000000000000000000.0).
std::string float_text(double value);

}  // namespace lrv
