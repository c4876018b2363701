#pragma once

#include <sqlite3.h>

#include <string_view>
#include <vector>

#include "host/answer.h"

namespace lrv::host {

// One statement text (one or more statements) with the values for its placeholders.
struct SqlCall {
  std::string_view query;
  const nlohmann::json* values = nullptr;  // a JSON array, or null for none
};

// The largest result of a select, as JSON text.
inline constexpr std::size_t max_result_size = std::size_t{256} << 20;

// Runs the statements of the call in turn; answers every result row as an
// object, as JSON text in the answer's value_text. A text with a NUL is
// refused; rows whose JSON text would pass `max_result` bytes fail with
// "result too large" as soon as the text would pass it, the text's buffer
// never holding more.
// With `RowShape::arrays` the answer is {"columns": [names], "rows": [[values
// in column order], ...]}: the statements with columns must name the same.
enum class RowShape { objects, arrays };
Answer run_select(sqlite3* db, const SqlCall& call, std::size_t max_result = max_result_size,
                  RowShape shape = RowShape::objects);

// Runs the statements of the call in turn; answers {rowsAffected, lastInsertId},
// lastInsertId being the rowid of the last row the call inserted, 0 for none.
Answer run_execute(sqlite3* db, const SqlCall& call);

// Runs the calls in one transaction, all or nothing; answers one
// {rowsAffected, lastInsertId} per call. A failing call rolls everything back,
// and a call may not begin, end or mark a transaction of its own.
Answer run_batch(sqlite3* db, const std::vector<SqlCall>& calls);

}  // namespace lrv::host
