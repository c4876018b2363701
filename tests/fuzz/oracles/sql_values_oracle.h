#pragma once

#include <cstddef>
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

}  // namespace lrv::fuzzing
