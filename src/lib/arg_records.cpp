/*
 * Reads trades, expert inputs and history ranges from parsed JSON, giving either a filled record
 * or the text of the first refusal. The two records share read_record, driven by a table of
 * members; the range has its own reader for a fixed array of three. The read_json overloads wrap
 * these readers in the bool-and-refusal form that the member readers use too.
 */
#include "lib/arg_records.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "lib/json_read.h"

namespace lrv {

namespace {

// One member of a record: its key, whether it is required, and how its value
// is read into the record.
template <class R>
struct Member {
  std::string_view key;
  bool required;
  // Returns false and fills the string with the refusal when the value does not fit the field.
  std::function<bool(const nlohmann::json&, R&, std::string&)> read;
};

// The field's type selects the read_json overload, so a member of a new type needs an overload of
// its own.
template <class R, class T>
Member<R> member(std::string_view key, T R::*field, bool required = true) {
  return {key, required, [field](const nlohmann::json& v, R& r, std::string& refusal) {
            return read_json(v, r.*field, refusal);
          }};
}

// An object is matched by key and unknown keys are ignored; an array is matched by position, so
// the table's order is part of the input format.
template <class R, std::size_t N>
Result<R> read_record(const nlohmann::json& value, const std::array<Member<R>, N>& members,
                      std::string_view name) {
  R record{};
  std::string refusal;
  if (value.is_object()) {
    std::array<bool, N> seen{};
    // The parsed object holds its members in ascending key order.
    for (const auto& [key, v] : value.items()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (members[i].key != key) continue;
        if (!members[i].read(v, record, refusal)) return Error{refusal};
        seen[i] = true;
      }
    }
    // Missing fields are looked for only after the present ones have been read, so an unreadable
    // value is reported ahead of a missing one.
    for (std::size_t i = 0; i < N; ++i) {
      if (members[i].required && !seen[i]) return Error{missing_field(members[i].key)};
    }
    return record;
  }
  if (value.is_array()) {
    std::size_t count = value.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= count) {
        // Stopping at the first absent optional member is right only while optional members stand
        // last in the table. For EaParamIn, two elements leave kind empty, while one element is
        // refused with length 1.
        if (!members[i].required) break;
        return Error{
            invalid_length(i, "struct " + std::string(name) + " with " + std::to_string(N) + " elements")};
      }
      if (!members[i].read(value[i], record, refusal)) return Error{refusal};
    }
    // Surplus elements are refused only after the first N have been read, so a bad element among
    // those is reported first.
    if (count > N) return Error{invalid_length(count, "fewer elements in array")};
    return record;
  }
  return Error{invalid_type(value, "struct " + std::string(name))};
}

// The array size must match the number of entries: a spare slot would hold an empty read function,
// which throws when called.
const std::array<Member<TradeIn>, 9>& trade_members() {
  static const std::array<Member<TradeIn>, 9> members = {
      member("ticket", &TradeIn::ticket),
      member("symbol", &TradeIn::symbol),
      member("dir", &TradeIn::dir),
      member("volume", &TradeIn::volume),
      member("open_ms", &TradeIn::open_ms),
      member("open_price", &TradeIn::open_price),
      member("close_ms", &TradeIn::close_ms),
      member("close_price", &TradeIn::close_price),
      member("pl", &TradeIn::pl),
  };
  return members;
}

const std::array<Member<EaParamIn>, 3>& param_members() {
  static const std::array<Member<EaParamIn>, 3> members = {
      member("name", &EaParamIn::name),
      member("value", &EaParamIn::value),
      member("kind", &EaParamIn::kind, false),
  };
  return members;
}

// On refusal, out keeps its previous value.
template <class R>
bool as_element(Result<R> result, R& out, std::string& refusal) {
  if (!result.ok()) {
    refusal = result.error();
    return false;
  }
  out = std::move(result.value());
  return true;
}

}  // namespace

Result<TradeIn> read_trade_in(const nlohmann::json& value) {
  return read_record(value, trade_members(), "TradeIn");
}

Result<EaParamIn> read_ea_param_in(const nlohmann::json& value) {
  return read_record(value, param_members(), "EaParamIn");
}

// Length checks alternate with reads, so the first problem from the left is reported: one readable
// element gives length 1, and four give length 4 once three are read. Whether the start lies
// before the end is not checked here.
Result<HistoryRange> read_history_range(const nlohmann::json& value) {
  constexpr std::string_view expected = "a tuple of size 3";
  if (!value.is_array()) return Error{invalid_type(value, expected)};
  HistoryRange range;
  std::string refusal;
  if (value.size() < 1) return Error{invalid_length(0, expected)};
  if (!read_json(value[0], range.feed, refusal)) return Error{refusal};
  if (value.size() < 2) return Error{invalid_length(1, expected)};
  if (!read_json(value[1], range.start_ms, refusal)) return Error{refusal};
  if (value.size() < 3) return Error{invalid_length(2, expected)};
  if (!read_json(value[2], range.end_ms, refusal)) return Error{refusal};
  if (value.size() > 3) return Error{invalid_length(value.size(), "fewer elements in array")};
  return range;
}

bool read_json(const nlohmann::json& value, TradeIn& out, std::string& refusal) {
  return as_element(read_trade_in(value), out, refusal);
}

bool read_json(const nlohmann::json& value, EaParamIn& out, std::string& refusal) {
  return as_element(read_ea_param_in(value), out, refusal);
}

bool read_json(const nlohmann::json& value, HistoryRange& out, std::string& refusal) {
  return as_element(read_history_range(value), out, refusal);
}

}  // namespace lrv
