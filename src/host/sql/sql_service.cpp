#include "host/sql/sql_service.h"

#include <chrono>
#include <climits>
#include <filesystem>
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
  // The readers went ahead of the early check: the writer opens once the check finds the file sound.
  bool reading_early = false;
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

std::string not_loaded(const std::string& db) { return "database " + db + " is not loaded"; }

std::string file_name(const std::string& url) { return url.substr(url.find(':') + 1); }

std::string folder_of(const SqlState& state) {
  return platform::config_home() + "/" + state.settings.app_folder;
}

// `count` connections to the file, or the error that stopped one; `checkpoint_on_close` false for ones
// that must never write into it, not even the log's pages as the last of them closes.
std::optional<std::string> open_connections(const SqlState& state, std::size_t count,
                                            bool checkpoint_on_close, std::vector<Connection>& connections) {
  for (std::size_t i = 0; i < count; ++i) {
    OpenedDatabase opened = open_database(folder_of(state), file_name(state.settings.url));
    if (!opened.connection) return opened.error;
    if (!checkpoint_on_close)
      sqlite3_db_config(opened.connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connections.push_back(std::move(opened.connection));
  }
  return std::nullopt;
}

// While the early check runs, the reads of a file that stands there with every migration applied go
// ahead on readers that never write into it; false (and nothing open) when they cannot.
bool read_before_check(SqlState& state) {
  if (!state.early_check.valid() ||
      state.early_check.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder_of(state) + "/" + file_name(state.settings.url), ec))
    return false;
  std::vector<Connection> reading;
  if (open_connections(state, reading_connections, false, reading)) return false;
  if (!state.pending || !migrations_recorded(reading.front().get(), *state.pending)) return false;
  state.readers.open(std::move(reading));
  state.reading_early = true;
  return true;
}

// Waits for the damage check (or makes it), then opens the writer, runs the migrations and opens the
// readers; a damaged file is left untouched, and every failure leaves no reader open.
Answer open_writer(SqlState& state, const std::string& db) {
  state.reading_early = false;
  auto failed = [&state](const std::string& error) {
    state.readers.close();
    return failure(error);
  };
  const std::string path = folder_of(state) + "/" + file_name(db);
  state.damage = state.early_check.valid() ? state.early_check.get() : state.settings.check(path);
  if (state.damage) return failed(*state.damage);
  OpenedDatabase opened = open_database(folder_of(state), file_name(db));
  if (!opened.connection) return failed(opened.error);
  std::vector<Connection> reading;
  if (auto error = open_connections(state, reading_connections, true, reading)) return failed(*error);
  if (state.pending) {
    std::vector<Migration> migrations = std::move(*state.pending);
    state.pending.reset();
    if (auto error = run_migrations(opened.connection.get(), migrations)) {
      state.migration_error = *error;
      return failed(*error);
    }
  }
  state.connection = std::move(opened.connection);
  state.readers.open(std::move(reading));
  return success(db);
}

Answer load(SqlState& state, const std::string& db) {
  if (db != state.settings.url)
    return failure("unknown database " + db + ": only " + state.settings.url + " can be loaded");
  if (state.migration_error) return failure(*state.migration_error);
  if (state.damage) return failure(*state.damage);
  if (state.connection || state.reading_early || read_before_check(state)) return success(db);
  return open_writer(state, db);
}

// The writer of a loaded `db`, opened first when the readers went ahead of the check; null with the
// failure in `failed` when there is none.
sqlite3* writer(SqlState& state, const std::string& db, Answer& failed) {
  failed = failure(not_loaded(db));
  if (db != state.settings.url) return nullptr;
  if (state.reading_early) {
    Answer opened = open_writer(state, db);
    if (!opened.ok) failed = opened;
  }
  return state.connection.get();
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
  Answer failed;
  sqlite3* connection = writer(state, db, failed);
  if (!connection) return failed;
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
  if (op == "execute" && state.reading_early && db == state.settings.url) {
    // ahead of the check, a statement that writes nothing (the page's settings PRAGMAs) on a reader
    SqlCall sql;
    if (auto error = call_arg(args, "", sql)) return failure(*error);
    SqlReaders::Lease reader = state.readers.lend();
    if (reader.get() && reads_only(reader.get(), sql.query)) return run_execute(reader.get(), sql);
  }
  if (op == "close" && db == state.settings.url && (state.connection || state.reading_early)) {
    state.reading_early = false;
    state.connection.reset();
    state.readers.close();
    return success(true);
  }
  Answer failed;
  sqlite3* connection = writer(state, db, failed);
  if (!connection) return failed;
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
    state->early_check =
        std::async(std::launch::async, [path, check = settings.check] { return check(path); });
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
