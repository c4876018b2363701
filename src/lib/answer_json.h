#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/answer.h"

namespace lrv {

// A command's answer as a JSON value whose objects keep their members in
// the order they were added (a record's declared field order).
using AnswerJson = nlohmann::ordered_json;

// Answer values of the plain kinds. A record gives its own overload in its
// namespace, built with answer_record, for example:
//   AnswerJson to_answer(const ScriptLaunch& r) {
//     return answer_record("pid", r.pid, "started_at_ms", r.started_at_ms);
//   }
inline AnswerJson to_answer(std::nullptr_t) { return nullptr; }
inline AnswerJson to_answer(bool v) { return v; }
inline AnswerJson to_answer(const std::string& v) { return v; }
inline AnswerJson to_answer(std::string_view v) { return std::string(v); }
inline AnswerJson to_answer(const char* v) { return std::string(v); }
inline AnswerJson to_answer(double v) { return v; }
inline AnswerJson to_answer(const AnswerJson& v) { return v; }

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) AnswerJson to_answer(T v) {
  if constexpr (std::is_signed_v<T>) {
    return static_cast<std::int64_t>(v);
  } else {
    return static_cast<std::uint64_t>(v);
  }
}

template <class T>
AnswerJson to_answer(const std::optional<T>& v);
template <class T>
AnswerJson to_answer(const std::vector<T>& v);
template <class T, std::size_t N>
AnswerJson to_answer(const std::array<T, N>& v);

template <class T>
AnswerJson to_answer(const std::optional<T>& v) {
  if (!v) return nullptr;
  return to_answer(*v);
}

template <class T>
AnswerJson to_answer(const std::vector<T>& v) {
  AnswerJson out = AnswerJson::array();
  for (const auto& item : v) out.push_back(to_answer(item));
  return out;
}

template <class T, std::size_t N>
AnswerJson to_answer(const std::array<T, N>& v) {
  AnswerJson out = AnswerJson::array();
  for (const auto& item : v) out.push_back(to_answer(item));
  return out;
}

inline void add_record_fields(AnswerJson&) {}

template <class T, class... Rest>
void add_record_fields(AnswerJson& out, std::string_view key, const T& value, const Rest&... rest) {
  out[std::string(key)] = to_answer(value);
  add_record_fields(out, rest...);
}

// An object from key/value pairs, members in the order given.
template <class... Fields>
AnswerJson answer_record(const Fields&... fields) {
  AnswerJson out = AnswerJson::object();
  add_record_fields(out, fields...);
  return out;
}

// The compact JSON text of an answer: floating-point numbers as the shortest
// decimal that reads back to the same value, null when not finite.
std::string answer_text(const AnswerJson& value);

// A successful answer carrying the value and its exact text.
host::Answer answer_success(const AnswerJson& value);

}  // namespace lrv
