#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "rules.h"

namespace lrv::fuzzing {

// One row written by the SQL service's row writer: whether it fit, and the text it left.
struct WrittenRow {
  bool appended = false;
  std::string text;
};

// Bind values refused (with the reason) or bound, and the rows written within `cap`.
inline std::string sql_values_breach(const std::optional<std::string>& refusal,
                                     const std::vector<WrittenRow>& rows, std::size_t cap) {
  Rules rules;
  if (refusal) {
    rules.check(!refusal->empty() && rows.empty(), "refused values give a reason and no rows");
    return rules.broken();
  }
  for (const auto& row : rows) {
    rules.check(!row.appended || nlohmann::json::accept(row.text), "a row written is JSON");
    rules.check(row.text.size() <= cap, "a row stays within its cap");
  }
  return rules.broken();
}

// One value bound alone to "SELECT ?1" and read back: its SQLite type and value, and the row the
// row writer made of it.
struct BoundValue {
  int type = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
  std::string row;
};

// A value read back as the rule binds it: a boolean as 1 or 0, an integer as itself (one above
// 2^63-1 as the nearest double), a fraction as its double, a text as its bytes, an array or object
// as its JSON text, null as NULL; and an integer row holds the integer, sign and all.
inline std::string sql_bound_breach(const nlohmann::json& value, const BoundValue& bound) {
  Rules rules;
  using Type = nlohmann::json::value_t;
  constexpr int integer = 1, real = 2, text = 3, null = 5;
  switch (value.type()) {
    case Type::boolean:
      rules.check(bound.type == integer && bound.integer == (value.get<bool>() ? 1 : 0),
                  "a boolean binds as 1 or 0");
      break;
    case Type::number_integer:
      rules.check(bound.type == integer && bound.integer == value.get<std::int64_t>(),
                  "an integer binds as itself");
      break;
    case Type::number_unsigned:
      if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        rules.check(
            bound.type == integer && bound.integer == static_cast<std::int64_t>(value.get<std::uint64_t>()),
            "an integer binds as itself");
      else
        rules.check(bound.type == real && bound.real == static_cast<double>(value.get<std::uint64_t>()),
                    "an integer past 2^63-1 binds as its double");
      break;
    case Type::number_float:
      rules.check(bound.type == real && bound.real == value.get<double>(), "a fraction binds as its double");
      break;
    case Type::string:
      rules.check(bound.type == text && bound.text == value.get<std::string>(), "a text binds as its bytes");
      break;
    case Type::array:
    case Type::object:
      rules.check(bound.type == text && bound.text == value.dump(),
                  "an array or object binds as its JSON text");
      break;
    default:
      rules.check(bound.type == null, "null binds as NULL");
  }
  if (bound.type == integer) {
    const auto row = nlohmann::json::parse(bound.row, nullptr, false);
    const bool holds = row.is_object() && row.size() == 1 && row.begin()->is_number_integer() &&
                       row.begin()->get<std::int64_t>() == bound.integer;
    rules.check(holds, "an integer's row holds it, sign and all");
  }
  return rules.broken();
}

}  // namespace lrv::fuzzing
