#include "host/sql/sql_service.h"

#include <climits>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "host/sql/sql_connection.h"
#include "host/sql/sql_health.h"
#include "host/sql/sql_migrate.h"
#include "host/sql/sql_readers.h"
#include "host/sql/sql_statements.h"
#include "platform/known_folders.h"

namespace lrv::host {

namespace {

// Several connections to the one file: every write, and each read that needs the writer's own
// schema (its TEMP tables), on the writer; the other reads on the readers, which write-ahead
// logging lets read the last commit while a write runs, so no read waits behind a long write, and
// each read on a reader of its own, so a small read never waits behind a large one.
constexpr std::size_t reading_connections = 3;  // as many as the SQL reading lane has threads

struct SqlState {
  SqlSettings settings;
  std::mutex mutex;  // one call at a time on the connection, whichever thread makes it
  std::optional<std::vector<Migration>> pending;        // until the first load takes them out
  std::optional<std::string> migration_error;           // a failed run fails every later load
  std::optional<std::string> damage;                    // a damaged file fails every later load, untouched
  std::future<std::optional<std::string>> early_check;  // the damage check begun with the service
  Connection connection;
  SqlReaders readers;
};

const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// The "db" argument, or an error text.
std::optional<std::string> db_arg(const nlohmann::json& args, std::string& db) {
  const nlohmann::json* v = member(args, "db");
  if (!v || !v->is_string()) return "invalid args: db must be a text";
  db = v->get<std::string>();
  return std::nullopt;
}

// {query, values} of `object`, or an error text; `where` names it in the error.
std::optional<std::string> call_arg(const nlohmann::json& object, const std::string& where, SqlCall& call) {
  const nlohmann::json* query = member(object, "query");
  if (!query || !query->is_string()) return "invalid args: " + where + "query must be a text";
  const nlohmann::json* values = member(object, "values");
  if (values && !values->is_null() && !values->is_array())
    return "invalid args: " + where + "values must be an array";
  call.query = query->get_ref<const std::string&>();
  call.values = values && values->is_array() ? values : nullptr;
  return std::nullopt;
}

// The optional "arrays" of a select: true answers the column names once and each row as an array.
std::optional<std::string> shape_arg(const nlohmann::json& args, RowShape& shape) {
  const nlohmann::json* arrays = member(args, "arrays");
  if (arrays && !arrays->is_null() && !arrays->is_boolean()) return "invalid args: arrays must be a boolean";
  shape = arrays && arrays->is_boolean() && arrays->get<bool>() ? RowShape::arrays : RowShape::objects;
  return std::nullopt;
}

// The connection for a loaded `db`, or null.
sqlite3* loaded(SqlState& state, const std::string& db) {
  return db == state.settings.url ? state.connection.get() : nullptr;
}

std::string not_loaded(const std::string& db) { return "database " + db + " is not loaded"; }

std::string file_name(const std::string& url) { return url.substr(url.find(':') + 1); }

Answer load(SqlState& state, const std::string& db) {
  if (db != state.settings.url)
    return failure("unknown database " + db + ": only " + state.settings.url + " can be loaded");
  if (state.migration_error) return failure(*state.migration_error);
  if (state.damage) return failure(*state.damage);
  if (state.connection) return success(db);

  std::string folder = platform::config_home() + "/" + state.settings.app_folder;
  state.damage =
      state.early_check.valid() ? state.early_check.get() : damaged_database(folder + "/" + file_name(db));
  if (state.damage) return failure(*state.damage);
  OpenedDatabase opened = open_database(folder, file_name(db));
  if (!opened.connection) return failure(opened.error);
  std::vector<Connection> reading;
  for (std::size_t i = 0; i < reading_connections; ++i) {
    OpenedDatabase opened_reader = open_database(folder, file_name(db));
    if (!opened_reader.connection) return failure(opened_reader.error);
    reading.push_back(std::move(opened_reader.connection));
  }
  if (state.pending) {
    std::vector<Migration> migrations = std::move(*state.pending);
    state.pending.reset();
    if (auto error = run_migrations(opened.connection.get(), migrations)) {
      state.migration_error = *error;
      return failure(*error);
    }
  }
  state.connection = std::move(opened.connection);
  state.readers.open(std::move(reading));
  return success(db);
}

// Whether every statement of `query` reads only and prepares on the reader: one that writes, or
// names what only the writer holds (its TEMP tables), runs on the writer.
bool reads_only(sqlite3* reader, std::string_view query) {
  if (query.size() > INT_MAX || query.find('\0') != std::string_view::npos) return false;
  const char* next = query.data();
  const char* end = query.data() + query.size();
  while (next < end) {
    const char* at = next;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(reader, next, static_cast<int>(end - next), &raw, &next) != SQLITE_OK)
      return false;
    Statement stmt(raw);
    if (!stmt) {
      if (next <= at) break;
      continue;
    }
    if (!sqlite3_stmt_readonly(stmt.get())) return false;
  }
  return true;
}

// A select: on the reader when it only reads, beside any write under way; else on the writer.
Answer read(SqlState& state, const std::string& db, const nlohmann::json& args) {
  SqlCall sql;
  if (auto error = call_arg(args, "", sql)) return failure(*error);
  RowShape shape;
  if (auto error = shape_arg(args, shape)) return failure(*error);
  {
    if (db != state.settings.url) return failure(not_loaded(db));
    SqlReaders::Lease reader = state.readers.lend();
    if (!reader.get()) return failure(not_loaded(db));
    if (reads_only(reader.get(), sql.query)) return run_select(reader.get(), sql, max_result_size, shape);
  }
  std::lock_guard lock(state.mutex);
  sqlite3* connection = loaded(state, db);
  if (!connection) return failure(not_loaded(db));
  return run_select(connection, sql, max_result_size, shape);
}

Answer batch(sqlite3* connection, const nlohmann::json& args) {
  const nlohmann::json* statements = member(args, "statements");
  if (!statements || !statements->is_array()) return failure("invalid args: statements must be an array");
  std::vector<SqlCall> calls(statements->size());
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (auto error = call_arg((*statements)[i], "statements[" + std::to_string(i) + "].", calls[i]))
      return failure(*error);
  return run_batch(connection, calls);
}

Answer call(SqlState& state, std::string_view op, const nlohmann::json& args) {
  if (op != "load" && op != "select" && op != "execute" && op != "batch" && op != "close")
    return failure("Command plugin:sql|" + std::string(op) + " not found");
  std::string db;
  if (auto error = db_arg(args, db)) return failure(*error);
  if (op == "select") return read(state, db, args);
  std::lock_guard lock(state.mutex);
  if (op == "load") return load(state, db);
  sqlite3* connection = loaded(state, db);
  if (!connection) return failure(not_loaded(db));
  if (op == "close") {
    state.connection.reset();
    state.readers.close();
    return success(true);
  }
  if (op == "batch") return batch(connection, args);
  SqlCall sql;
  if (auto error = call_arg(args, "", sql)) return failure(*error);
  return run_execute(connection, sql);
}

}  // namespace

HostService make_sql_service(SqlSettings settings) {
  auto state = std::make_shared<SqlState>();
  if (settings.check_at_start) {
    std::string path = platform::config_home() + "/" + settings.app_folder + "/" + file_name(settings.url);
    state->early_check = std::async(std::launch::async, [path] { return damaged_database(path); });
  }
  state->pending = std::move(settings.migrations);
  state->settings = std::move(settings);
  return {"sql",
          [state](std::string_view op, const nlohmann::json& args, const CallContext&) {
            return call(*state, op, args);
          },
          {}};
}

}  // namespace lrv::host
