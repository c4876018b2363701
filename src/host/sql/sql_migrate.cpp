#include "host/sql/sql_migrate.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "host/sql/sql_checksum.h"
#include "host/sql/sql_connection.h"

namespace lrv::host {

namespace {

std::string fill(std::string_view templ, std::int64_t version) {
  std::string out(templ);
  out.replace(out.find("{}"), 2, std::to_string(version));
  return out;
}

std::string table_sql(std::string_view templ) {
  std::string out(templ);
  out.replace(out.find("{table}"), 7, migrations_table);
  return out;
}

Statement prepare(sqlite3* db, const std::string& sql, std::string& error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    error = failure_text(db);
  return Statement(raw);
}

// Version -> checksum of every recorded row, or the error that stops the run.
std::optional<std::string> read_recorded(sqlite3* db, std::map<std::int64_t, std::string>& recorded) {
  std::string error;
  Statement partial = prepare(
      db, table_sql("SELECT version FROM {table} WHERE success = FALSE ORDER BY version LIMIT 1"), error);
  if (!partial) return error;
  int rc = sqlite3_step(partial.get());
  if (rc == SQLITE_ROW)
    return fill("migration {} is partially applied; repair the database and remove its row from ",
                sqlite3_column_int64(partial.get(), 0)) +
           migrations_table;
  if (rc != SQLITE_DONE) return failure_text(db);

  Statement rows = prepare(db, table_sql("SELECT version, checksum FROM {table} ORDER BY version"), error);
  if (!rows) return error;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
    int size = sqlite3_column_bytes(rows.get(), 1);
    recorded[sqlite3_column_int64(rows.get(), 0)] =
        blob ? std::string(blob, static_cast<std::size_t>(size)) : "";
  }
  if (rc != SQLITE_DONE) return failure_text(db);
  return std::nullopt;
}

std::optional<std::string> record(sqlite3* db, const Migration& m, const std::string& checksum) {
  std::string error;
  Statement insert = prepare(db,
                             table_sql("INSERT INTO {table} (version, description, success, checksum, "
                                       "execution_time) VALUES (?1, ?2, TRUE, ?3, -1)"),
                             error);
  if (!insert) return error;
  sqlite3_bind_int64(insert.get(), 1, m.version);
  sqlite3_bind_text64(insert.get(), 2, m.description.data(), m.description.size(), SQLITE_TRANSIENT,
                      SQLITE_UTF8);
  sqlite3_bind_blob64(insert.get(), 3, checksum.data(), checksum.size(), SQLITE_TRANSIENT);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) return failure_text(db);
  return std::nullopt;
}

std::optional<std::string> set_execution_time(sqlite3* db, std::int64_t version, std::int64_t nanoseconds) {
  std::string error;
  Statement update =
      prepare(db, table_sql("UPDATE {table} SET execution_time = ?1 WHERE version = ?2"), error);
  if (!update) return error;
  sqlite3_bind_int64(update.get(), 1, nanoseconds);
  sqlite3_bind_int64(update.get(), 2, version);
  if (sqlite3_step(update.get()) != SQLITE_DONE) return failure_text(db);
  return std::nullopt;
}

// One migration in one transaction: its statements, then its bookkeeping row.
std::optional<std::string> apply(sqlite3* db, const Migration& m, const std::string& checksum) {
  if (auto error = exec_sql(db, "BEGIN")) return error;
  auto start = std::chrono::steady_clock::now();
  std::optional<std::string> error = exec_sql(db, m.sql.c_str());
  if (!error) error = record(db, m, checksum);
  if (!error) error = exec_sql(db, "COMMIT");
  if (error) {
    if (!sqlite3_get_autocommit(db)) exec_sql(db, "ROLLBACK");
    return error;
  }
  auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  if (auto late = set_execution_time(db, m.version, elapsed.count()))
    return fill("while recording migration {}: ", m.version) + *late;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> run_migrations(sqlite3* db, const std::vector<Migration>& migrations) {
  std::string create = table_sql(
      "CREATE TABLE IF NOT EXISTS {table} (\n"
      "    version BIGINT PRIMARY KEY,\n"
      "    description TEXT NOT NULL,\n"
      "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
      "    success BOOLEAN NOT NULL,\n"
      "    checksum BLOB NOT NULL,\n"
      "    execution_time BIGINT NOT NULL\n"
      ")");
  if (auto error = exec_sql(db, create.c_str())) return error;

  std::map<std::int64_t, std::string> recorded;
  if (auto error = read_recorded(db, recorded)) return error;

  std::vector<const Migration*> ordered;
  for (const Migration& m : migrations) ordered.push_back(&m);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Migration* a, const Migration* b) { return a->version < b->version; });

  for (const auto& [version, checksum] : recorded) {
    bool known = std::any_of(ordered.begin(), ordered.end(),
                             [&](const Migration* m) { return m->version == version; });
    if (!known)
      return fill("migration {} was previously applied but is missing in the resolved migrations", version);
  }

  for (const Migration* m : ordered) {
    std::string checksum = sha384(m->sql);
    auto found = recorded.find(m->version);
    if (found != recorded.end()) {
      if (found->second != checksum)
        return fill("migration {} was previously applied but has been modified", m->version);
      continue;
    }
    if (auto error = apply(db, *m, checksum))
      return fill("while executing migration {}: ", m->version) + *error;
  }
  return std::nullopt;
}

bool migrations_recorded(sqlite3* db, const std::vector<Migration>& migrations) {
  std::map<std::int64_t, std::string> recorded;
  if (read_recorded(db, recorded) || recorded.size() != migrations.size()) return false;
  return std::all_of(migrations.begin(), migrations.end(), [&](const Migration& m) {
    auto found = recorded.find(m.version);
    return found != recorded.end() && found->second == sha384(m.sql);
  });
}

}  // namespace lrv::host
