// The SQL service's bind values and row writer: any values bind to a statement's placeholders or are
// refused with a reason, the rows written stay within their cap, and each row written holds each
// column's value as SQLite holds it; each value, bound alone, reads back as the rule binds it.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/sql/sql_values.h"
#include "oracles/sql_values_oracle.h"

namespace {

sqlite3* database() {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    FUZZ_CHECK(sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
               SQLITE_OK);
    return opened;
  }();
  return db;
}

constexpr std::size_t row_cap = 64 * 1024;

// The value bound alone to "SELECT ?1" and read back, as SQLite holds it and as the row writer
// writes its row.
lrv::fuzzing::BoundValue bound_alone(const nlohmann::json& value) {
  static sqlite3_stmt* probe = [] {
    sqlite3_stmt* prepared = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(database(), "SELECT ?1", -1, &prepared, nullptr) == SQLITE_OK);
    return prepared;
  }();
  sqlite3_reset(probe);
  sqlite3_clear_bindings(probe);
  lrv::fuzzing::BoundValue bound;
  FUZZ_CHECK(!lrv::host::bind_values(probe, nlohmann::json::array({value})));
  FUZZ_CHECK(sqlite3_step(probe) == SQLITE_ROW);
  const bool written = lrv::host::RowWriter(probe).append_row(bound.row, row_cap);
  bound.type = sqlite3_column_type(probe, 0);
  bound.integer = sqlite3_column_int64(probe, 0);
  bound.real = sqlite3_column_double(probe, 0);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(probe, 0));
  bound.text =
      text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(probe, 0))) : std::string();
  FUZZ_CHECK(written || bound.type != SQLITE_INTEGER);
  return bound;
}

// The current row's columns as SQLite holds them, each read in its own type so that none converts.
std::vector<lrv::fuzzing::HeldValue> held_row(sqlite3_stmt* stmt) {
  std::vector<lrv::fuzzing::HeldValue> row;
  for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
    lrv::fuzzing::HeldValue held;
    held.type = sqlite3_column_type(stmt, column);
    if (held.type == SQLITE_INTEGER) held.integer = sqlite3_column_int64(stmt, column);
    if (held.type == SQLITE_FLOAT) held.real = sqlite3_column_double(stmt, column);
    const void* bytes = held.type == SQLITE_TEXT   ? sqlite3_column_text(stmt, column)
                        : held.type == SQLITE_BLOB ? sqlite3_column_blob(stmt, column)
                                                   : nullptr;
    if (bytes)
      held.bytes.assign(static_cast<const char*>(bytes),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    row.push_back(std::move(held));
  }
  return row;
}

}  // namespace

// The input: a statement on its first line, then its values as a JSON array.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\n');
  if (cut == std::string_view::npos) return 0;
  const std::string sql(text.substr(0, cut));
  const nlohmann::json values = nlohmann::json::parse(text.substr(cut + 1), nullptr, false);
  if (values.is_discarded() || !values.is_array()) return 0;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(database(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || !raw) return 0;
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
  // Only reads run, so that no input changes what the next one finds.
  if (!sqlite3_stmt_readonly(raw)) return 0;
  const auto refused = lrv::host::bind_values(raw, values);
  std::vector<lrv::fuzzing::WrittenRow> rows;
  if (!refused) {
    const lrv::host::RowWriter writer(raw);
    while (rows.size() < 16 && sqlite3_step(raw) == SQLITE_ROW) {
      lrv::fuzzing::WrittenRow row;
      row.appended = writer.append_row(row.text, row_cap);
      if (row.appended) FUZZ_HOLDS(lrv::fuzzing::sql_row_breach(held_row(raw), row.text));
      rows.push_back(std::move(row));
    }
  }
  FUZZ_HOLDS(lrv::fuzzing::sql_values_breach(refused, rows, row_cap));
  for (const auto& value : values) FUZZ_HOLDS(lrv::fuzzing::sql_bound_breach(value, bound_alone(value)));
  return 0;
}
