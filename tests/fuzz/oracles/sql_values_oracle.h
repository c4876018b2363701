#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/text_codec.h"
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

// One column of a row as SQLite holds it: its type, and its value in that type (a text's or a blob's
// bytes).
struct HeldValue {
  int type = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

namespace sql_rules {

// The values of a row's text in the order written, each member's value whole, a blob's bytes as
// an array; duplicate names stay apart, as a statement's columns may share a name.
class RowValues : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<nlohmann::json> values;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(v); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
  bool key(string_t&) override { return depth_ == 1; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // The row is depth 1; a value within it at depth 2 is an array (a blob) of values at depth 3.
  bool add(nlohmann::json v) {
    if (depth_ == 1) {
      values.push_back(std::move(v));
    } else if (depth_ == 2 && !values.empty() && values.back().is_array()) {
      values.back().push_back(std::move(v));
    } else {
      return false;
    }
    return true;
  }
  bool open(nlohmann::json container) {
    if (depth_ == 1 && !(container.is_array() && add(std::move(container)))) return false;
    ++depth_;
    return depth_ <= 2;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace sql_rules

// A written row read again, value by value, against the columns SQLite holds: an integer as
// itself, a real as the same double (an infinity as null), a text as the same bytes (each
// ill-formed UTF-8 sequence as U+FFFD), a blob as its bytes, NULL as null.
inline std::string sql_row_breach(const std::vector<HeldValue>& held, const std::string& row) {
  Rules rules;
  constexpr int integer = 1, real = 2, text = 3, blob = 4;
  sql_rules::RowValues read;
  const bool parsed = nlohmann::json::sax_parse(row, &read);
  rules.check(parsed && read.values.size() == held.size(), "a row holds one value a column");
  for (std::size_t i = 0; parsed && i < std::min(held.size(), read.values.size()); ++i) {
    const HeldValue& h = held[i];
    const nlohmann::json& v = read.values[i];
    switch (h.type) {
      case integer:
        rules.check(v.is_number_integer() && v.get<std::int64_t>() == h.integer,
                    "an integer's row holds it, sign and all");
        break;
      case real:
        rules.check(std::isfinite(h.real) ? v.is_number_float() && v.get<double>() == h.real &&
                                                std::signbit(v.get<double>()) == std::signbit(h.real)
                                          : v.is_null(),
                    "a real's row holds the same double, an infinity as null");
        break;
      case text:
        rules.check(v.is_string() && v.get_ref<const std::string&>() == utf8_lossy(h.bytes),
                    "a text's row holds its bytes");
        break;
      case blob: {
        std::string bytes;
        bool each_a_byte = v.is_array();
        for (const auto& b : v.is_array() ? v : nlohmann::json::array()) {
          each_a_byte = each_a_byte && b.is_number_unsigned() && b.get<std::uint64_t>() <= 255;
          if (each_a_byte) bytes += static_cast<char>(b.get<std::uint64_t>());
        }
        rules.check(each_a_byte && bytes == h.bytes, "a blob's row holds its bytes");
        break;
      }
      default:
        rules.check(v.is_null(), "a NULL's row holds null");
    }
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
