#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lrv {

// Readers of one JSON value into one kind. Each sets `out` and returns true,
// or returns false with the refusal text in `refusal`. Integers take only a
// JSON integer (never a number written with a fraction or an exponent) that
// fits the kind; a double takes any JSON number.
bool read_json(const nlohmann::json& value, std::string& out, std::string& refusal);
bool read_json(const nlohmann::json& value, bool& out, std::string& refusal);
bool read_json(const nlohmann::json& value, std::int32_t& out, std::string& refusal);
bool read_json(const nlohmann::json& value, std::uint32_t& out, std::string& refusal);
bool read_json(const nlohmann::json& value, std::int64_t& out, std::string& refusal);
bool read_json(const nlohmann::json& value, std::uint64_t& out, std::string& refusal);
bool read_json(const nlohmann::json& value, double& out, std::string& refusal);

// A JSON array read element by element; the first refused element's text is
// the refusal, unchanged.
template <class T>
bool read_json(const nlohmann::json& value, std::vector<T>& out, std::string& refusal);

}  // namespace lrv

#include "lib/json_refusals.h"

namespace lrv {

template <class T>
bool read_json(const nlohmann::json& value, std::vector<T>& out, std::string& refusal) {
  if (!value.is_array()) {
    refusal = invalid_type(value, "a sequence");
    return false;
  }
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    T item{};
    if (!read_json(element, item, refusal)) return false;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return true;
}

}  // namespace lrv
