#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge.h"
#include "lib/arg_records.h"
#include "lib/json_read.h"
#include "lib/result.h"

namespace lrv {

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);

// The JSON value under `key` of the call's arguments; none when the key is
// absent or the arguments are not an object.
const nlohmann::json* find_arg(const host::CommandCall& call, std::string_view key);

// Reads one argument of a command by its key into the kind T: std::string,
// std::optional<std::string>, std::uint32_t, std::int32_t, std::uint64_t,
// std::int64_t, std::optional<std::int64_t>, double, bool, and std::vector of
// std::string, EaParamIn, TradeIn, std::vector<TradeIn> or HistoryRange.
// An optional kind reads an absent key or null as none; any other kind fails
// on them with the exact argument error.
template <class T>
Result<T> read_command_arg(const host::CommandCall& call, std::string_view command, std::string_view key);

template <class T>
struct is_optional_kind : std::false_type {};
template <class T>
struct is_optional_kind<std::optional<T>> : std::true_type {};

// Not an argument of the page's: when the call was received, for a body that
// must tell what came before it was asked for (a cancel) from what came after.
using CallReceived = std::chrono::steady_clock::time_point;

template <class T>
Result<T> read_command_arg(const host::CommandCall& call, std::string_view command, std::string_view key) {
  if constexpr (std::is_same_v<T, CallReceived>) {
    return call.received;
  } else {
    if (call.bytes_payload) {
      return Error{invalid_args(command, key,
                                "command " + std::string(command) + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload")};
    }
    const nlohmann::json* value = find_arg(call, key);
    std::string refusal;
    if constexpr (is_optional_kind<T>::value) {
      if (!value || value->is_null()) return T{};
      typename T::value_type inner{};
      if (!read_json(*value, inner, refusal)) return Error{invalid_args(command, key, refusal)};
      return T{std::move(inner)};
    } else {
      if (!value) {
        return Error{invalid_args(
            command, key, "command " + std::string(command) + " missing required key " + std::string(key))};
      }
      T out{};
      if (!read_json(*value, out, refusal)) return Error{invalid_args(command, key, refusal)};
      return out;
    }
  }
}

}  // namespace lrv
