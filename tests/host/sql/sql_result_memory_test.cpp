// The memory a select's answer takes, counted through every allocation of the test process.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "host/sql/sql_connection.h"
#include "host/sql/sql_statements.h"
#include "host/sql/sql_values.h"
#include "sql_test_support.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::size_t> largest{0};

void note_allocation(void* p, std::size_t n) {
  if (!counting) return;
  std::int64_t now = live += static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t before = peak;
  while (now > before && !peak.compare_exchange_weak(before, now)) {
  }
  std::size_t big = largest;
  while (n > big && !largest.compare_exchange_weak(big, n)) {
  }
}

void start_counting() {
  live = 0;
  peak = 0;
  largest = 0;
  counting = true;
}

// Answers its argument and counts the rows it was asked for.
int rows_made = 0;
void counted(sqlite3_context* context, int, sqlite3_value** args) {
  ++rows_made;
  sqlite3_result_value(context, args[0]);
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  note_allocation(p, n);
  return p;
}

// The replaced new takes its memory from malloc, so free is its match; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p && counting) live -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
#pragma GCC diagnostic pop

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

TEST(SelectMemory, RowsOfLargeBlobsStopAtTheCapHoldingNoMore) {
  lrv::testing::TempConfigHome home;
  auto opened = lrv::host::open_database(home.folder(), "lrv.db");
  ASSERT_TRUE(opened.connection) << opened.error;
  sqlite3* db = opened.connection.get();
  ASSERT_EQ(sqlite3_create_function(db, "counted", 1, SQLITE_UTF8, nullptr, counted, nullptr, nullptr),
            SQLITE_OK);

  // Each row is a blob of 1 MiB of random bytes, about 3.6 MB of JSON text.
  constexpr std::size_t cap = std::size_t{8} << 20;
  const nlohmann::json none = nlohmann::json::array();
  const lrv::host::SqlCall call{
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50) "
      "SELECT counted(randomblob(1048576)) AS b FROM c",
      &none};
  start_counting();
  lrv::host::Answer answer = lrv::host::run_select(db, call, cap);
  counting = false;
  EXPECT_EQ(answer.error, "result too large");
  // The writer stops in the row that passes the cap ...
  EXPECT_EQ(rows_made, 3);
  // ... and never holds a text buffer past it (and its envelope), nor twice it in all while it grows.
  EXPECT_LE(largest.load(), cap + lrv::host::envelope_room);
  EXPECT_LT(peak.load(), static_cast<std::int64_t>(2 * cap));
}
