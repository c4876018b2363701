#include "host/sql_statements.h"

#include <climits>

#include "host/sql_connection.h"
#include "host/sql_values.h"

namespace lrv::host {

namespace {

const nlohmann::json no_values = nlohmann::json::array();

// Steps every statement of the call under the rules; `rows` (when given)
// receives the result rows, whose JSON text may take `max_result` bytes.
Answer run_statements(sqlite3* db, const SqlCall& call, nlohmann::json* rows, StatementRules rules,
                      std::size_t max_result) {
  if (call.query.size() > INT_MAX) return failure("statement text too long");
  // SQLite stops reading at a NUL, so the text after it would never run.
  if (call.query.find('\0') != std::string_view::npos)
    return failure("the statement text holds a NUL character");
  const nlohmann::json& values = call.values ? *call.values : no_values;
  RulesInForce in_force(db, rules);
  auto error = [&] { return failure(rules.refusal.empty() ? sqlite3_errmsg(db) : rules.refusal); };
  const char* next = call.query.data();
  const char* end = call.query.data() + call.query.size();
  std::int64_t affected = 0;
  std::size_t result_size = 2;
  // lastInsertId names a row that this call inserted, never one of an earlier call.
  sqlite3_set_last_insert_rowid(db, 0);
  while (next < end) {
    const char* at = next;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &next) != SQLITE_OK) return error();
    Statement stmt(raw);
    if (!stmt) {
      // White space or a comment; the text ends where SQLite reads no further.
      if (next <= at) break;
      continue;
    }
    if (auto bound = bind_values(stmt.get(), values)) return failure(*bound);
    std::int64_t changes_before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      if (!rows) continue;
      result_size += row_text_size(stmt.get());
      if (result_size > max_result) return failure("result too large");
      rows->push_back(row_object(stmt.get()));
    }
    if (rc != SQLITE_DONE) return error();
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so
    // it is read only when this statement changed rows.
    if (sqlite3_total_changes64(db) != changes_before) affected += sqlite3_changes64(db);
  }
  return success({{"rowsAffected", affected}, {"lastInsertId", sqlite3_last_insert_rowid(db)}});
}

}  // namespace

Answer run_select(sqlite3* db, const SqlCall& call, std::size_t max_result) {
  nlohmann::json rows = nlohmann::json::array();
  Answer answer = run_statements(db, call, &rows, {}, max_result);
  if (!answer.ok) return answer;
  return success(std::move(rows));
}

Answer run_execute(sqlite3* db, const SqlCall& call) { return run_statements(db, call, nullptr, {}, 0); }

Answer run_batch(sqlite3* db, const std::vector<SqlCall>& calls) {
  nlohmann::json results = nlohmann::json::array();
  if (calls.empty()) return success(std::move(results));
  if (auto error = exec_sql(db, "BEGIN IMMEDIATE")) return failure(*error);
  for (const SqlCall& call : calls) {
    Answer answer = run_statements(db, call, nullptr, StatementRules{true, {}}, 0);
    if (!answer.ok) {
      if (!sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
      return answer;
    }
    results.push_back(std::move(answer.value));
  }
  if (auto error = exec_sql(db, "COMMIT")) {
    if (!sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
    return failure(*error);
  }
  return success(std::move(results));
}

}  // namespace lrv::host
