#include "host/sql/sql_health.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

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

// The size and modification time of a regular file, not through a link; none for anything else.
std::optional<std::pair<std::uintmax_t, fs::file_time_type>> stamp_of(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto time = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::pair{size, time};
}

// The log's stamp when it holds anything.
std::optional<std::pair<std::uintmax_t, fs::file_time_type>> log_stamp_of(const fs::path& log) {
  const auto stamp = stamp_of(log);
  if (stamp && stamp->first > 0) return stamp;
  return std::nullopt;
}

// A copy that copy_aside made before of the file as it stands now: named as it names them, of the
// file's size and modification time, beside a copy of the log of the log's (or none when the log
// holds nothing).
std::optional<std::string> earlier_copy(const fs::path& original) {
  const auto file = stamp_of(original);
  if (!file) return std::nullopt;
  const auto log = log_stamp_of(original.string() + "-wal");
  const std::string lead = original.stem().string() + "-damaged-", extension = original.extension().string();
  std::error_code ec;
  for (fs::directory_iterator it(original.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(lead) || !name.ends_with(extension) || name.size() < lead.size() + extension.size())
      continue;
    const std::string copy = it->path().string();
    if (stamp_of(copy) == file && log_stamp_of(copy + "-wal") == log) return copy;
  }
  return std::nullopt;
}

// Copies `from` to `to`, a name nothing stands at, with its modification time; what a failed copy
// wrote is removed.
bool copy_with_time(const std::string& from, const std::string& to, std::error_code& ec) {
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    std::error_code ignored;
    if (ec != std::errc::file_exists) fs::remove(to, ignored);
    return false;
  }
  std::error_code untimed;
  fs::last_write_time(to, fs::last_write_time(from, untimed), untimed);
  return true;
}

// Copies the file (and its write-ahead log, when that holds anything) to a new name beside it, unless
// such a copy of it as it stands is there already; true with the copy's path in `copy_or_reason`, or
// false with the reason there is none. A copy that fails leaves nothing under the copy's names.
bool copy_aside(const std::string& path, std::string& copy_or_reason) {
  const fs::path original(path);
  if (auto earlier = earlier_copy(original)) {
    copy_or_reason = *earlier;
    return true;
  }
  const std::string base =
      (original.parent_path() / (original.stem().string() + "-damaged-" + utc_stamp())).string();
  std::error_code ec;
  for (int n = 1; n <= 100; ++n) {
    std::string copy = base;
    if (n > 1) copy.append("-").append(std::to_string(n));
    copy.append(original.extension().string());
    if (fs::exists(copy, ec) || fs::exists(copy + "-wal", ec)) continue;
    if (!copy_with_time(path, copy, ec)) break;
    if (log_stamp_of(path + "-wal") && !copy_with_time(path + "-wal", copy + "-wal", ec)) {
      std::error_code ignored;
      fs::remove(copy, ignored);
      break;
    }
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
