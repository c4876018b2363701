// Run by hand: prints how long the start's check of the library takes on a large library (a
// million deals), beside SQLite's full integrity check of the same file, and the time until the
// first rows of the backtest list answer at a start, beside the same library without its deals.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_health.h"
#include "host/sql/sql_service.h"

namespace {

constexpr int report_count = 2'000;
constexpr int deals_per_report = 500;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool fill(const std::string& path, bool with_deals = true) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < " +
      std::to_string(report_count) +
      ") INSERT INTO reports (id, created_at, source, platform, stats_json) "
      "SELECT i, i, 'bench', 'mt5', '{\"total_trades\": 250}' FROM r;"
      "WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < " +
      std::to_string(with_deals ? report_count * deals_per_report - 1 : -1) +
      ") INSERT INTO deals (report_id, seq, deal_id, order_id, time_ms, symbol, deal_type, direction, "
      "volume, "
      "price, commission, swap, profit, balance, comment) SELECT i / " +
      std::to_string(deals_per_report) +
      " + 1, i, i, i, 1600000000000 + i * 60000, 'EURUSD', 'buy', 'in', 0.1, 1.08, -0.7, 0, 12.5, 10000, "
      "'sl 1.08123' FROM d;"
      "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// From the program's making of the service (its check from the start) to the page's first rows:
// the load, the page's settings and a first page of the list.
double first_rows_ms(const char* folder) {
  const auto start = std::chrono::steady_clock::now();
  lrv::host::HostService sql =
      lrv::host::make_sql_service({"sqlite:lrv.db", folder, lrv::migration_list(), true});
  const nlohmann::json db = {{"db", "sqlite:lrv.db"}};
  sql.call("load", db, {});
  sql.call("execute", {{"db", "sqlite:lrv.db"}, {"query", "PRAGMA foreign_keys = ON"}}, {});
  sql.call("select", {{"db", "sqlite:lrv.db"}, {"query", "SELECT journal_mode FROM pragma_journal_mode"}},
           {});
  const auto rows = sql.call(
      "select",
      {{"db", "sqlite:lrv.db"}, {"query", "SELECT id, stats_json FROM reports ORDER BY id DESC LIMIT 200"}},
      {});
  const double ms = ms_since(start);
  if (!rows.ok) std::fprintf(stderr, "the first rows failed: %s\n", rows.error.c_str());
  return ms;
}

// A migrated library in `folder` under the configuration home; its file's path.
std::string new_library(const std::filesystem::path& root, const char* folder) {
  lrv::host::HostService sql = lrv::host::make_sql_service({"sqlite:lrv.db", folder, lrv::migration_list()});
  sql.call("load", {{"db", "sqlite:lrv.db"}}, {});
  sql.call("close", {{"db", "sqlite:lrv.db"}}, {});
  return (root / folder / "lrv.db").string();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lrv-sql-health-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const std::string path = (root / "com.lorvane.studio" / "lrv.db").string();
  int status = 0;
  {
    lrv::host::HostService sql =
        lrv::host::make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list()});
    sql.call("load", {{"db", "sqlite:lrv.db"}}, {});
    sql.call("close", {{"db", "sqlite:lrv.db"}}, {});
  }
  if (!fill(path)) {
    std::fprintf(stderr, "the library could not be written\n");
    status = 1;
  } else {
    const double mib = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    auto start = std::chrono::steady_clock::now();
    const auto damage = lrv::host::damaged_database(path);
    const double check_ms = ms_since(start);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr);
    const double full_ms = ms_since(start);
    sqlite3_close(db);
    std::printf("library of %d reports, %d deals, %.1f MiB\n", report_count, report_count * deals_per_report,
                mib);
    std::printf("start check (quick_check): %8.1f ms%s\n", check_ms, damage ? " (found damage)" : "");
    std::printf("full integrity_check:      %8.1f ms\n", full_ms);
    const double first_ms = first_rows_ms("com.lorvane.studio");
    const std::string bare = new_library(root, "bare");
    if (!fill(bare, false)) std::fprintf(stderr, "the library without deals could not be written\n");
    const double bare_ms = first_rows_ms("bare");
    std::printf("first rows at a start:     %8.1f ms (%.1f ms without the deals: %.2fx)\n", first_ms, bare_ms,
                first_ms / bare_ms);
  }
  std::filesystem::remove_all(root);
  return status;
}
