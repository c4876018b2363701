// Run by hand: prints the time of a report's deal read (40,000 deals) through
// the SQL service, up to the answer's wire text, beside Python's sqlite3
// reading the same rows from the same file and encoding them as JSON.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_service.h"
#include "host/wire_text.h"

namespace {

constexpr int deal_count = 40'000;
constexpr int rounds = 7;

const std::string select_deals =
    "SELECT deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, "
    "profit, "
    "balance, comment FROM deals WHERE report_id = $1 ORDER BY time_ms, seq";

// Python's own figure: the best of `rounds` reads of the rows into dicts, dumped as JSON.
const char* python_anchor = R"(
import json, sqlite3, sys, time
query, rounds = sys.argv[2], int(sys.argv[3])
best = None
for _ in range(rounds):
    start = time.perf_counter()
    db = sqlite3.connect(sys.argv[1])
    db.row_factory = sqlite3.Row
    rows = [dict(r) for r in db.execute(query, (1,))]
    text = json.dumps(rows, ensure_ascii=False, separators=(',', ':'))
    db.close()
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(f"{best * 1000:.1f} {len(rows)} {len(text)}")
)";

lrv::host::Answer call(const lrv::host::HostService& sql, std::string_view op, const nlohmann::json& args) {
  return sql.call(op, args, {});
}

// 40,000 deals of one report, as an import writes them.
bool fill(const lrv::host::HostService& sql) {
  const nlohmann::json db = "sqlite:lrv.db";
  if (!call(sql, "load", {{"db", db}}).ok) return false;
  lrv::host::Answer report = call(
      sql, "execute",
      {{"db", db},
       {"query",
        "INSERT INTO reports (created_at, source, platform, stats_json) VALUES (1, 'bench', 'mt5', '{}')"},
       {"values", nlohmann::json::array()}});
  if (!report.ok) return false;
  nlohmann::json statements = nlohmann::json::array();
  for (int i = 0; i < deal_count; ++i) {
    statements.push_back(
        {{"query",
          "INSERT INTO deals (report_id, seq, deal_id, order_id, time_ms, symbol, deal_type, direction, "
          "volume, "
          "price, commission, swap, profit, balance, comment) VALUES (1, $1, $2, $3, $4, 'EURUSD', $5, $6, "
          "$7, "
          "$8, $9, $10, $11, $12, $13)"},
         {"values",
          {i, 1'000'000 + i, 2'000'000 + i, 1'600'000'000'000LL + i * 60'000LL, i % 2 ? "sell" : "buy",
           i % 2 ? "out" : "in", 0.1 * (1 + i % 7), 1.08 + (i % 1000) * 1e-5, -0.7, i % 5 ? 0.0 : -1.25,
           i % 2 ? (i % 3 ? 12.5 : -8.25) : 0.0, 10'000 + i * 0.5, i % 10 ? "" : "sl 1.08123"}}});
  }
  return call(sql, "batch", {{"db", db}, {"statements", std::move(statements)}}).ok;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lrv-sql-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  int status = 0;
  {
    lrv::host::HostService sql =
        lrv::host::make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list()});
    if (!fill(sql)) {
      std::fprintf(stderr, "the deals could not be written\n");
      status = 1;
    } else {
      const nlohmann::json args = {{"db", "sqlite:lrv.db"}, {"query", select_deals}, {"values", {1}}};
      double best = 1e9;
      std::size_t text_size = 0;
      for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = lrv::host::answer_text(call(sql, "select", args));
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        text_size = text.size();
      }
      const std::filesystem::path file = root / "com.lorvane.studio" / "lrv.db";
      const std::filesystem::path script = root / "anchor.py";
      std::FILE* out = std::fopen(script.c_str(), "w");
      std::fputs(python_anchor, out);
      std::fclose(out);
      const std::string command = "python3 '" + script.string() + "' '" + file.string() + "' '" +
                                  select_deals + "' " + std::to_string(rounds);
      char line[128] = {};
      std::FILE* anchor = popen(command.c_str(), "r");
      if (!anchor || !std::fgets(line, sizeof line, anchor)) {
        std::fprintf(stderr, "python3 gave no figure\n");
        status = 1;
      }
      if (anchor) pclose(anchor);
      double python_ms = 0;
      int python_rows = 0;
      std::size_t python_size = 0;
      if (status == 0 && std::sscanf(line, "%lf %d %zu", &python_ms, &python_rows, &python_size) == 3) {
        std::printf("select of %d deals, best of %d\n", deal_count, rounds);
        std::printf("  SQL service, to the wire text   %8.1f ms   %zu bytes\n", best, text_size);
        std::printf("  python3 sqlite3 + json.dumps    %8.1f ms   %zu bytes, %d rows\n", python_ms,
                    python_size, python_rows);
        std::printf("  ratio                           %8.2f\n", best / python_ms);
      }
    }
  }
  std::filesystem::remove_all(root);
  return status;
}
