#include "host/sql/sql_statements.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "host/sql/sql_connection.h"
#include "host/sql/sql_values.h"

namespace lrv::host {

namespace {

const nlohmann::json no_values = nlohmann::json::array();

std::optional<std::string> text_refusal(std::string_view query) {
  if (query.size() > INT_MAX) return "statement text too long";
  // SQLite stops reading at a NUL, so the text after it would never run.
  if (query.find('\0') != std::string_view::npos) return "the statement text holds a NUL character";
  return std::nullopt;
}

// The refusal the rules wrote, else SQLite's own error text.
Answer statement_failure(sqlite3* db, const StatementRules& rules) {
  return failure(rules.refusal.empty() ? failure_text(db) : rules.refusal);
}

// The rows the statement just stepped to its end changed: sqlite3_changes keeps the count of the
// last INSERT, UPDATE or DELETE, so it is read only when this statement changed rows.
std::int64_t rows_changed(sqlite3* db, std::int64_t changes_before) {
  return sqlite3_total_changes64(db) != changes_before ? sqlite3_changes64(db) : 0;
}

Answer changes_answer(sqlite3* db, std::int64_t affected) {
  return success({{"rowsAffected", affected}, {"lastInsertId", sqlite3_last_insert_rowid(db)}});
}

// Where a select's rows go: the answer's text and the shape of its rows.
struct RowsOut {
  std::string& text;
  bool as_arrays;
  std::string columns;  // for arrays: the names the text opened with, empty until then
  std::size_t closing() const { return as_arrays ? 2 : 1; }
};

// Opens an answer of rows as arrays with its column names.
bool open_arrays(RowsOut& rows, const std::string& names, std::size_t max_result) {
  static constexpr std::string_view before = "{\"columns\":";
  static constexpr std::string_view after = ",\"rows\":[";
  if (!room_within(rows.text, before.size() + names.size() + after.size(), max_result - rows.closing()))
    return false;
  rows.text.append(before).append(names).append(after);
  rows.columns = names;
  return true;
}

// Steps every statement of the call under the rules; `rows` (when given)
// receives the result rows, as the items of a JSON array whose text (the
// whole answer's) may take `max_result` bytes.
Answer run_statements(sqlite3* db, const SqlCall& call, RowsOut* rows, StatementRules rules,
                      std::size_t max_result) {
  if (auto refused = text_refusal(call.query)) return failure(*refused);
  const nlohmann::json& values = call.values ? *call.values : no_values;
  RulesInForce in_force(db, rules);
  const char* next = call.query.data();
  const char* end = call.query.data() + call.query.size();
  std::int64_t affected = 0;
  // lastInsertId names a row that this call inserted, never one of an earlier call.
  sqlite3_set_last_insert_rowid(db, 0);
  while (next < end) {
    const char* at = next;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &next) != SQLITE_OK)
      return statement_failure(db, rules);
    Statement stmt(raw);
    if (!stmt) {
      // White space or a comment; the text ends where SQLite reads no further.
      if (next <= at) break;
      continue;
    }
    if (auto bound = bind_values(stmt.get(), values)) return failure(*bound);
    std::int64_t changes_before = sqlite3_total_changes64(db);
    const RowWriter writer(stmt.get(), rows && rows->as_arrays);
    if (rows && rows->as_arrays && sqlite3_column_count(stmt.get()) > 0) {
      if (rows->columns.empty() && !open_arrays(*rows, writer.names(), max_result))
        return failure("result too large");
      if (rows->columns != writer.names()) return failure("the statements answer rows of different columns");
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      if (!rows) continue;
      // The closing bytes keep their room in the cap.
      const std::size_t cap = max_result - rows->closing();
      std::string& text = rows->text;
      bool fits = true;
      if (text.back() != '[') {
        fits = room_within(text, 1, cap);
        if (fits) text += ',';
      }
      if (!fits || !writer.append_row(text, cap)) return failure("result too large");
    }
    if (rc != SQLITE_DONE) return statement_failure(db, rules);
    affected += rows_changed(db, changes_before);
  }
  return changes_answer(db, affected);
}

// A statement kept prepared for the calls of one batch that repeat its text, with the value position
// of each of its placeholders: a report's deals come as hundreds of equal texts of 900 placeholders,
// whose preparing and whose placeholder lookup grow with the square of that number.
struct KeptStatement {
  std::string query;
  Statement stmt;
  std::vector<std::size_t> positions;
};

bool only_blank(const char* next, const char* end) {
  while (next < end && (*next == ' ' || *next == '\t' || *next == '\n' || *next == '\r' || *next == '\f'))
    ++next;
  return next == end;
}

// Runs a call of a batch as run_statements does, through the kept statement when the call's text is
// one statement: kept from the call before when that had the same text, else prepared and kept now.
Answer run_batch_call(sqlite3* db, KeptStatement& kept, const SqlCall& call) {
  if (!kept.stmt || kept.query != call.query) {
    kept = KeptStatement{};
    if (auto refused = text_refusal(call.query)) return failure(*refused);
    sqlite3_stmt* raw = nullptr;
    const char* end = call.query.data() + call.query.size();
    const char* next = nullptr;
    StatementRules rules{true, {}};
    int rc;
    {
      RulesInForce in_force(db, rules);
      rc = sqlite3_prepare_v2(db, call.query.data(), static_cast<int>(call.query.size()), &raw, &next);
    }
    if (rc != SQLITE_OK) return statement_failure(db, rules);
    Statement stmt(raw);
    if (!stmt || !only_blank(next, end))
      return run_statements(db, call, nullptr, StatementRules{true, {}}, 0);
    std::vector<std::size_t> positions;
    if (auto error = placeholder_positions(stmt.get(), positions)) return failure(*error);
    kept = KeptStatement{std::string(call.query), std::move(stmt), std::move(positions)};
  } else {
    sqlite3_reset(kept.stmt.get());
  }
  sqlite3_set_last_insert_rowid(db, 0);
  if (auto error = bind_positions(kept.stmt.get(), kept.positions, call.values ? *call.values : no_values))
    return failure(*error);
  std::int64_t changes_before = sqlite3_total_changes64(db);
  int rc;
  while ((rc = sqlite3_step(kept.stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return failure(failure_text(db));
  return changes_answer(db, rows_changed(db, changes_before));
}

// Most answers fit here; a larger one moves once, to the room of its whole cap.
constexpr std::size_t first_buffer = 64 * 1024;

}  // namespace

Answer run_select(sqlite3* db, const SqlCall& call, std::size_t max_result, RowShape shape) {
  Answer out = success(nullptr);
  out.value_text.reserve(std::min(first_buffer, max_result) + envelope_room);
  RowsOut rows{out.value_text, shape == RowShape::arrays, {}};
  if (!rows.as_arrays) out.value_text.push_back('[');
  Answer answer = run_statements(db, call, &rows, {}, max_result);
  if (!answer.ok) return answer;
  if (rows.as_arrays && rows.columns.empty() && !open_arrays(rows, "[]", max_result))
    return failure("result too large");
  out.value_text += rows.as_arrays ? "]}" : "]";
  return out;
}

Answer run_execute(sqlite3* db, const SqlCall& call) { return run_statements(db, call, nullptr, {}, 0); }

Answer run_batch(sqlite3* db, const std::vector<SqlCall>& calls) {
  nlohmann::json results = nlohmann::json::array();
  if (calls.empty()) return success(std::move(results));
  if (auto error = exec_sql(db, "BEGIN IMMEDIATE")) return failure(*error);
  KeptStatement kept;
  for (const SqlCall& call : calls) {
    Answer answer = run_batch_call(db, kept, call);
    if (!answer.ok) {
      kept = KeptStatement{};
      if (!sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
      return answer;
    }
    results.push_back(std::move(answer.value));
  }
  kept = KeptStatement{};
  if (auto error = exec_sql(db, "COMMIT")) {
    if (!sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
    return failure(*error);
  }
  return success(std::move(results));
}

}  // namespace lrv::host
