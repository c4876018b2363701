#include "host/sql/sql_health.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/sql/sql_connection.h"

namespace lrv::host {

namespace {

namespace fs = std::filesystem;

// The first finding of the quick check, or none when it answers "ok" or cannot run.
std::optional<std::string> quick_check_finding(const std::string& path) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection db(raw);
  if (opened != SQLITE_OK) return std::nullopt;
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_stmt* stmt_raw = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &stmt_raw, nullptr);
  Statement stmt(stmt_raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string finding = text ? text : "";
    if (finding == "ok") return std::nullopt;
    // SQLite puts each problem on a line of its own; the message is one line.
    std::replace(finding.begin(), finding.end(), '\n', ' ');
    return finding;
  }
  if ((rc & 0xff) == SQLITE_CORRUPT) return std::string(sqlite3_errmsg(db.get()));
  return std::nullopt;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Copies the file (and its write-ahead log, when that holds anything) to a new name beside it; true with
// the copy's path in `copy_or_reason`, or false with the reason there is none.
bool copy_aside(const std::string& path, std::string& copy_or_reason) {
  const fs::path original(path);
  const std::string base =
      (original.parent_path() / (original.stem().string() + "-damaged-" + utc_stamp())).string();
  std::error_code ec;
  for (int n = 1; n <= 100; ++n) {
    std::string copy = base;
    if (n > 1) copy.append("-").append(std::to_string(n));
    copy.append(original.extension().string());
    if (fs::exists(copy, ec) || fs::exists(copy + "-wal", ec)) continue;
    if (!fs::copy_file(path, copy, fs::copy_options::none, ec)) break;
    const auto log_size = fs::file_size(path + "-wal", ec);
    if (!ec && log_size > 0 && !fs::copy_file(path + "-wal", copy + "-wal", fs::copy_options::none, ec))
      break;
    ec.clear();
    copy_or_reason = copy;
    return true;
  }
  copy_or_reason = ec ? ec.message() : "no free name beside it";
  return false;
}

}  // namespace

std::optional<std::string> damaged_database(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const auto finding = quick_check_finding(path);
  if (!finding) return std::nullopt;
  std::string copy;
  const bool copied = copy_aside(path, copy);
  return "the database " + path + " is damaged (" + *finding + "); nothing was written to it" +
         (copied ? ", and a copy of it is at " + copy : ", and no copy of it could be made (" + copy + ")") +
         ". Close the program, then put back a backup of the database or move it out of the folder to "
         "start with an empty library";
}

}  // namespace lrv::host
