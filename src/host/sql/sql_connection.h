#pragma once

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace lrv::host {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Far above any value the page stores (a report's figures, a reconstruction of
// some thousand points), far below what would exhaust memory.
inline constexpr int max_value_length = 16 << 20;
// A generous bound: the page's largest statements take a few seconds.
inline constexpr std::chrono::milliseconds max_statement_time{60'000};

struct OpenedDatabase {
  Connection connection;  // null when the database could not be opened
  std::string error;
};

// Opens the database file `name` in `folder`, creating the folder with its
// parents and, when missing, the file (in write-ahead-log mode). An existing
// file is only opened: one that is not a database is refused and left as it is.
// The connection enforces foreign keys, waits up to 5 s on a lock, runs in
// SQLite's defensive mode (no writes to the schema tables), refuses ATTACH,
// DETACH and every PRAGMA but the page's own (foreign_keys, journal_mode WAL,
// busy_timeout), loads no extensions and reaches no native pointer (no
// fts3_tokenizer). A text or blob may take `max_value_length` bytes, and a
// statement that runs longer than `statement_time` is interrupted.
OpenedDatabase open_database(const std::string& folder, const std::string& name,
                             std::chrono::milliseconds statement_time = max_statement_time);

// What the page's statements of one call may not do, checked as SQLite
// prepares them (BEGIN, COMMIT, ROLLBACK, SAVEPOINT and RELEASE among them);
// `refusal` names the first statement refused.
struct StatementRules {
  bool in_batch = false;  // words the refusal of a transaction statement
  std::string refusal;
};

// The rules hold for the statements prepared on the connection while this lives.
class RulesInForce {
 public:
  RulesInForce(sqlite3* db, StatementRules& rules);
  ~RulesInForce();
  RulesInForce(const RulesInForce&) = delete;
  RulesInForce& operator=(const RulesInForce&) = delete;

 private:
  sqlite3* db_;
};

// SQLite's error text of the last failure on `db`; where the library's files could not be opened
// or written, followed by the file (or its folder) and the system's cause, as in
// "attempt to write a readonly database: /home/u/.config/com.lorvane.studio/lrv.db-shm: Is a directory".
std::string failure_text(sqlite3* db);

// Runs every statement of `sql`; answers the failure's text (failure_text) on failure.
std::optional<std::string> exec_sql(sqlite3* db, const char* sql);

}  // namespace lrv::host
