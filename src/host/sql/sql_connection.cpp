#include "host/sql/sql_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/text_case.h"

namespace lrv::host {

namespace {

namespace fs = std::filesystem;

constexpr int busy_timeout_ms = 5000;

std::string lower(const char* text) { return lower_case(text ? text : ""); }

// The page's own PRAGMAs, each with the one value it sets (or read alone).
bool allowed_pragma(const std::string& name, const char* value) {
  std::string v = lower(value);
  if (name == "foreign_keys") return !value || v == "on";
  if (name == "journal_mode") return !value || v == "wal";
  return name == "busy_timeout";
}

// The page's statements must not reach files other than the database, nor
// change how SQLite keeps it; `user` is the StatementRules of the call, if any.
int authorize(void* user, int action, const char* first, const char* second, const char*, const char*) {
  auto* rules = static_cast<StatementRules*>(user);
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  std::string refusal;
  if (action == SQLITE_FUNCTION && lower(second) == "fts3_tokenizer") {
    refusal = "the function fts3_tokenizer is not allowed";
  } else if (action == SQLITE_PRAGMA && !allowed_pragma(lower(first), second)) {
    refusal = "PRAGMA " + lower(first) + (second ? " = " + std::string(second) : "") + " is not allowed";
  } else if ((action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) && rules) {
    // A transaction left open by one call would hold every later call's writes.
    refusal = std::string("BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT and RELEASE are not allowed") +
              (rules->in_batch ? " in a batch" : ": each call commits by itself");
  } else {
    return SQLITE_OK;
  }
  if (rules && rules->refusal.empty()) rules->refusal = refusal;
  return SQLITE_DENY;
}

// When the statement running on this thread began; one thread steps one connection's statement at a time.
thread_local std::chrono::steady_clock::time_point statement_started;

// Runs as each statement begins; a trigger's start (a "--" comment) does not restart the clock.
int note_start(unsigned, void*, void*, void* sql) {
  if (sql && std::strncmp(static_cast<const char*>(sql), "--", 2) != 0)
    statement_started = std::chrono::steady_clock::now();
  return 0;
}

// Interrupts the statement once it has run longer than the connection's bound (in ms, as the pointer).
int past_bound(void* limit_ms) {
  auto limit = std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(limit_ms));
  return std::chrono::steady_clock::now() - statement_started > limit ? 1 : 0;
}

// The progress handler runs after this many virtual-machine steps.
constexpr int steps_per_check = 10'000;

OpenedDatabase refused(std::string error) { return {nullptr, std::move(error)}; }

bool file_failure(int code) {
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_PERM:
      return true;
  }
  return false;
}

std::string with_cause(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// Why the library's files cannot be written, as the system says it: the first of the database and
// its side files that cannot be opened for writing, else its folder when it takes no new file,
// else the system's error of SQLite's last failed call, else a full disk when SQLite says so. SQLite opens a
// side file it cannot write for reading, so its own error often names no cause.
std::string write_cause(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name) return {};
  const std::string main = name;
  for (const std::string& path : {main, main + "-wal", main + "-shm", main + "-journal"}) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != ENOENT) {
      return with_cause(path, errno);
    }
  }
  const std::string folder = fs::path(main).parent_path().string();
  if (::access(folder.c_str(), W_OK) != 0) return with_cause(folder, errno);
  const int error = sqlite3_system_errno(db);
  if (error != 0) return with_cause(main, error);
  // SQLite keeps no system error for a write cut short by a full disk.
  return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL ? with_cause(main, ENOSPC) : std::string();
}

}  // namespace

std::string failure_text(sqlite3* db) {
  std::string text = sqlite3_errmsg(db);
  if (!file_failure(sqlite3_extended_errcode(db))) return text;
  const std::string cause = write_cause(db);
  return cause.empty() ? text : text + ": " + cause;
}

std::optional<std::string> exec_sql(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return failure_text(db);
  return std::nullopt;
}

RulesInForce::RulesInForce(sqlite3* db, StatementRules& rules) : db_(db) {
  sqlite3_set_authorizer(db, authorize, &rules);
}

RulesInForce::~RulesInForce() { sqlite3_set_authorizer(db_, authorize, nullptr); }

OpenedDatabase open_database(const std::string& folder, const std::string& name,
                             std::chrono::milliseconds statement_time) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return refused("unable to create the folder " + folder + ": " + ec.message());

  std::string path = (fs::path(folder) / name).string();
  std::string prefix = "unable to open the database " + path + ": ";
  fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return refused(prefix + ec.message());
  bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return refused(prefix + "not a regular file");

  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return refused(prefix + (raw ? failure_text(raw) : sqlite3_errstr(rc)));

  sqlite3_busy_timeout(db.get(), busy_timeout_ms);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, max_value_length);
  sqlite3_trace_v2(db.get(), SQLITE_TRACE_STMT, note_start, nullptr);
  sqlite3_progress_handler(db.get(), steps_per_check, past_bound,
                           reinterpret_cast<void*>(static_cast<std::intptr_t>(statement_time.count())));
  sqlite3_set_authorizer(db.get(), authorize, nullptr);

  // Reading the schema makes SQLite check the file header before anything is written.
  if (auto error = exec_sql(db.get(), "SELECT count(*) FROM sqlite_master")) return refused(prefix + *error);
  if (!exists) {
    if (auto error = exec_sql(db.get(), "PRAGMA journal_mode = WAL")) return refused(prefix + *error);
  }
  if (auto error = exec_sql(db.get(), "PRAGMA foreign_keys = ON")) return refused(prefix + *error);
  return {std::move(db), {}};
}

}  // namespace lrv::host
