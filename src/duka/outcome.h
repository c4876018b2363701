#pragma once

#include <optional>
#include <string>
#include <utility>

namespace lrv::duka {

// A value, or one line of error text.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  static Outcome of(T v) { return Outcome{std::optional<T>(std::in_place, std::move(v)), {}}; }
  static Outcome fail(std::string text) { return Outcome{std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace lrv::duka
