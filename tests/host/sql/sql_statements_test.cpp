/*
 * Runs SQL text through run_select, run_execute and run_batch on a real SQLite database and
 * compares the JSON answers and the error texts. The fixture opens a database and creates table t
 * before each test, and its helpers wrap a query and its JSON values in a SqlCall. Selected rows
 * come back as JSON text in value_text, while execute and batch answers arrive already built in
 * value. Tests that end in an error often go on to check autocommit or count rows, since a failed
 * call must leave neither an open transaction nor half of its work. Several tests run their cases
 * in order on one table, so row ids and counts depend on the cases before.
 */
#include "host/sql/sql_statements.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/sql/sql_connection.h"
#include "sql_test_support.h"

using lrv::host::Answer;
using lrv::host::run_batch;
using lrv::host::run_execute;
using lrv::host::run_select;
using lrv::host::SqlCall;
using nlohmann::json;

namespace {

// GoogleTest builds a new fixture object for each test, so tables and rows do not carry over
// between tests. Members are destroyed in reverse order: db_ goes before home_, which releases the
// connection while the temporary home still exists.
class StatementsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may use db_ without
  // checking it.
  void SetUp() override {
    auto opened = lrv::host::open_database(home_.folder(), "lrv.db");
    ASSERT_TRUE(opened.connection) << opened.error;
    db_ = std::move(opened.connection);
    // The column types matter to later tests: i, r and s convert what is stored in them, x has no
    // type and keeps a blob as it is, and s refuses NULL even though it has a default. As id is an
    // INTEGER PRIMARY KEY, it is the rowid that lastInsertId reports, starting at 1 in an empty
    // table.
    exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT NOT NULL DEFAULT '', x)");
  }
  // The rows come as JSON text; `value` gets them parsed.
  Answer select(const std::string& query, const json& values = json::array()) {
    // SqlCall holds a pointer to the values, so they must outlive the call. A temporary argument
    // or the default array lives until the caller's full expression ends, which is long enough
    // here.
    Answer a = run_select(db_.get(), SqlCall{query, &values});
    // A failed answer is left unparsed, because json::parse would throw on text that is not JSON
    // and hide the error the test wants to see.
    if (a.ok) a.value = json::parse(a.value_text);
    return a;
  }
  Answer execute(const std::string& query, const json& values = json::array()) {
    return run_execute(db_.get(), SqlCall{query, &values});
  }
  // The statement runs a second time only if the first run failed, to fetch its error for the
  // message. ASSERT returns from exec alone, so the calling test goes on after a failure.
  void exec(const std::string& query) { ASSERT_TRUE(execute(query).ok) << execute(query).error; }

  lrv::testing::TempConfigHome home_;
  lrv::host::Connection db_;
};

}  // namespace

// The number in a placeholder picks the value, counted from 1, whatever its place in the text:
// with values 7 and 8, "$1, $2, $1" reads 7, 8, 7. A number past the end of the values reads NULL,
// and surplus values are no error.
TEST_F(StatementsTest, PlaceholdersBindByTheirNumber) {
  struct Case {
    const char* what;
    const char* query;
    // A braced list becomes a JSON array, unless each element is itself a pair starting with a
    // string, which makes it an object. So {1, "x"} is a list of two values and {{"a", 1}} is a
    // row.
    json values;
    json row;
  };
  for (const Case& c : {
           Case{"in order", "SELECT $1 AS a, $2 AS b", {1, "x"}, {{"a", 1}, {"b", "x"}}},
           Case{"out of order",
                "SELECT $2 AS a, $1 AS b",
                {"first", "second"},
                {{"a", "second"}, {"b", "first"}}},
           Case{"repeated", "SELECT $1 AS a, $2 AS b, $1 AS c", {7, 8}, {{"a", 7}, {"b", 8}, {"c", 7}}},
           Case{"only a later one", "SELECT $3 AS a", {1, 2, 3}, {{"a", 3}}},
           Case{"absent value binds NULL", "SELECT $1 AS a, $4 AS b", {1}, {{"a", 1}, {"b", nullptr}}},
           Case{"no values at all", "SELECT $1 AS a", json::array(), {{"a", nullptr}}},
           Case{"extra values are left over", "SELECT $1 AS a", {1, 2, 3}, {{"a", 1}}},
           Case{"numbered question mark", "SELECT ?2 AS a, ?1 AS b", {"p", "q"}, {{"a", "q"}, {"b", "p"}}},
           Case{"plain question marks", "SELECT ? AS a, ? AS b", {"p", "q"}, {{"a", "p"}, {"b", "q"}}},
           Case{"leading zero", "SELECT $01 AS a", {5}, {{"a", 5}}},
       }) {
    Answer a = select(c.query, c.values);
    ASSERT_TRUE(a.ok) << c.what << ": " << a.error;
    // The expected row is wrapped in an array because a select answers a list of rows even when
    // there is one.
    EXPECT_EQ(a.value, json::array({c.row})) << c.what;
  }
}

TEST_F(StatementsTest, PlaceholdersOfOtherFormsAreRefused) {
  // SQLite itself would accept most of these names, but they give no position in the value list.
  // $1a is not a pure number, and $0 falls below the first position, so both are refused by name
  // rather than bound to NULL.
  for (const char* name : {":name", "@name", "$name", "$1a", "$0"}) {
    Answer a = select(std::string("SELECT ") + name + " AS a", {1});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.error, std::string("unsupported placeholder ") + name + ": values are bound as $1, $2, ...");
  }
}

TEST_F(StatementsTest, ValuesKeepTheirKind) {
  struct Case {
    json value;
    const char* type;
    json back;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it fails if integers pass through
  // floating point. 18446744073709551615 is above the signed 64-bit maximum and therefore goes in
  // as a real. Booleans become 1 and 0, and objects and arrays are bound as their compact JSON
  // text.
  for (const Case& c : {
           Case{42, "integer", 42},
           Case{-7, "integer", -7},
           Case{9007199254740993LL, "integer", 9007199254740993LL},
           Case{9223372036854775807LL, "integer", 9223372036854775807LL},
           Case{18446744073709551615ULL, "real", 18446744073709551615.0},
           Case{2.5, "real", 2.5},
           Case{json::parse("3.0"), "real", 3.0},
           Case{json::parse("1e3"), "real", 1000.0},
           Case{true, "integer", 1},
           Case{false, "integer", 0},
           Case{"text", "text", "text"},
           Case{"", "text", ""},
           Case{"Grüße €", "text", "Grüße €"},
           Case{nullptr, "null", nullptr},
           Case{{{"k", 1}}, "text", R"({"k":1})"},
           Case{{1, "a"}, "text", R"([1,"a"])"},
       }) {
    // json::array makes the case's value one element. Passed bare, the array [1,"a"] would be
    // taken as two values, and $1 would read 1.
    Answer a = select("SELECT $1 AS v, typeof($1) AS t", json::array({c.value}));
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value[0]["t"], c.type) << c.value.dump();
    EXPECT_EQ(a.value[0]["v"], c.back) << c.value.dump();
    // The JSON library treats 3 and 3.0 as equal, so the comparison above cannot tell an integer
    // from a real; this check can.
    EXPECT_EQ(a.value[0]["v"].is_number_float(), c.back.is_number_float()) << c.value.dump();
  }
}

TEST_F(StatementsTest, ColumnsAffinityAppliesToBoundNumbers) {
  exec("INSERT INTO t (i, r, s) VALUES (1, 1, 1)");
  // Values are bound with the opposite kind to their column: 2.0 goes into INTEGER and is stored
  // as 2, 2 goes into REAL and becomes 2.0, and 2.5 goes into TEXT and becomes "2.5".
  ASSERT_TRUE(execute("INSERT INTO t (i, r, s) VALUES ($1, $2, $3)", {2.0, 2, 2.5}).ok);
  // typeof is selected as well because comparing the JSON numbers would not notice 2 where 2.0 is
  // meant.
  Answer a = select("SELECT i, r, s, typeof(i) AS ti, typeof(r) AS tr FROM t ORDER BY id");
  ASSERT_TRUE(a.ok) << a.error;
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(a.value[0], (json{{"i", 1}, {"r", 1.0}, {"s", "1"}, {"ti", "integer"}, {"tr", "real"}}));
  EXPECT_EQ(a.value[1], (json{{"i", 2}, {"r", 2.0}, {"s", "2.5"}, {"ti", "integer"}, {"tr", "real"}}));
}

// A blob becomes an array of byte values, X'00FF10' giving [0, 255, 16], and the key is the
// column's alias where there is one. NULL stays null through arithmetic, so i * 2 is null in the
// second row.
TEST_F(StatementsTest, RowsMapToJson) {
  exec("INSERT INTO t (i, r, s, x) VALUES (-3, 0.25, 'a', X'00FF10'), (NULL, NULL, 'b', NULL)");
  Answer a = select("SELECT id, i, r, s AS label, x, i * 2 AS twice FROM t ORDER BY id");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, json::parse(R"([
    {"id": 1, "i": -3, "r": 0.25, "label": "a", "x": [0, 255, 16], "twice": -6},
    {"id": 2, "i": null, "r": null, "label": "b", "x": null, "twice": null}])"));
  // A query without matching rows succeeds with an empty array, not null or an error.
  EXPECT_EQ(select("SELECT * FROM t WHERE id = $1", {99}).value, json::array());
  // An empty blob must stay distinct from NULL: it reads as [], although SQLite hands out a null
  // pointer for a blob of length zero.
  EXPECT_EQ(select("SELECT x'' AS e").value, json::parse(R"([{"e": []}])"));
}

TEST_F(StatementsTest, TextsAndNumbersReadBackExactly) {
  // Each text as JSON would write it, ill-formed UTF-8 replaced by U+FFFD.
  for (const std::string& text : {
           std::string("plain"),
           std::string("quote \" backslash \\ slash /"),
           std::string("\n\r\t\b\f \x01 \x1f \x7f"),
           std::string("Grüße € 𝄞 日本"),
           std::string("cut \xE2\x82"),
           std::string("lone \x80 continuation"),
           std::string("overlong \xC0\xAF"),
           std::string("surrogate \xED\xA0\x80"),
           std::string("past U+10FFFF \xF4\x90\x80\x80"),
           std::string("\xF0\x9F\x98 then ascii"),
           std::string("ends in a lead \xF0"),
           std::string("\xFF\xFE"),
       }) {
    ASSERT_TRUE(execute("DELETE FROM t").ok);
    ASSERT_TRUE(execute("INSERT INTO t (s) VALUES ($1)", {text}).ok);
    // Passing nullptr for the values is allowed for a statement without placeholders.
    Answer a = run_select(db_.get(), SqlCall{"SELECT s FROM t", nullptr});
    ASSERT_TRUE(a.ok) << a.error;
    // The JSON library's own replacement of ill-formed bytes sets the expected result. Both sides
    // are parsed before comparing, so a different but equivalent escape does not matter, while the
    // number of U+FFFD characters does. Parsing would throw if raw ill-formed bytes were still in
    // value_text.
    const std::string expected =
        json::array({{{"s", text}}}).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(json::parse(a.value_text), json::parse(expected)) << text;
  }
  // The list mixes values without an exact binary form, such as 0.1, with extreme exponents:
  // 5e-324 is the smallest positive double. Each must come back as the same double, so too few
  // written digits would show.
  for (double r : {0.1, -2.5, 1e-7, 1e300, 5e-324, 123456789.125, 1e21, 3.0, -1e-300}) {
    ASSERT_TRUE(execute("DELETE FROM t").ok);
    ASSERT_TRUE(execute("INSERT INTO t (r) VALUES ($1)", {r}).ok);
    Answer a = select("SELECT r FROM t");
    // 3.0 and 1e21 must be written with a decimal point or exponent; a plain "3" would parse as an
    // integer and fail here.
    ASSERT_TRUE(a.value[0]["r"].is_number_float()) << r;
    EXPECT_EQ(a.value[0]["r"].get<double>(), r);
    EXPECT_EQ(std::signbit(a.value[0]["r"].get<double>()), std::signbit(r));
  }
  // 1e999 overflows to infinity, for which JSON has no number, so it reads as null. The lowest
  // 64-bit integer must stay an integer and not turn into a real.
  EXPECT_EQ(select("SELECT 1e999 AS inf, -9223372036854775808 AS low").value,
            json::parse(R"([{"inf": null, "low": -9223372036854775808}])"));
  // Keys are escaped as texts are, and come in column order.
  Answer keys = run_select(db_.get(), SqlCall{"SELECT 1 AS \"b\"\"q\", 2 AS a, 3 AS \"ü\"", nullptr});
  // The raw text is compared because parsing would sort the keys and lose the column order, in
  // which b"q comes before a.
  EXPECT_EQ(keys.value_text, R"([{"b\"q":1,"a":2,"ü":3}])");
}

TEST_F(StatementsTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  struct Case {
    const char* query;
    json values;
    json answer;
  };
  // The cases share one table and must stay in this order. Ids 1 to 4 come from the first two, the
  // DELETE removes 3 and 4, and the later UPDATE touches ids 1, 2 and 40, giving 1 + 3 = 4 rows
  // for its two statements. lastInsertId is 0 when the call inserted nothing, even though SQLite's
  // own last rowid would still be 40 for the INSERT that selects no rows. The last case binds the
  // same $1 in both of its statements.
  for (const Case& c : {
           Case{"INSERT INTO t (s) VALUES ($1)", {"a"}, {{"rowsAffected", 1}, {"lastInsertId", 1}}},
           Case{"INSERT INTO t (s) VALUES ($1), ($1), ($2)",
                {"b", "c"},
                {{"rowsAffected", 3}, {"lastInsertId", 4}}},
           Case{"UPDATE t SET i = $1 WHERE s = $2", {5, "b"}, {{"rowsAffected", 2}, {"lastInsertId", 0}}},
           Case{"UPDATE t SET i = 1 WHERE id = $1", {99}, {{"rowsAffected", 0}, {"lastInsertId", 0}}},
           Case{"CREATE TABLE u (a)", json::array(), {{"rowsAffected", 0}, {"lastInsertId", 0}}},
           Case{"PRAGMA busy_timeout = 5000", json::array(), {{"rowsAffected", 0}, {"lastInsertId", 0}}},
           Case{"DELETE FROM t WHERE id > $1", {2}, {{"rowsAffected", 2}, {"lastInsertId", 0}}},
           Case{"INSERT INTO t (id, s) VALUES (40, 'z'); UPDATE t SET i = 0",
                json::array(),
                {{"rowsAffected", 4}, {"lastInsertId", 40}}},
           Case{"INSERT INTO t (s) SELECT s FROM t WHERE 0",
                json::array(),
                {{"rowsAffected", 0}, {"lastInsertId", 0}}},
           Case{"INSERT INTO u VALUES ($1); INSERT INTO u VALUES ($1); -- end",
                {1},
                {{"rowsAffected", 2}, {"lastInsertId", 2}}},
       }) {
    Answer a = execute(c.query, c.values);
    ASSERT_TRUE(a.ok) << c.query << ": " << a.error;
    EXPECT_EQ(a.value, c.answer) << c.query;
  }
}

TEST_F(StatementsTest, ErrorsAreSqliteOwnText) {
  struct Case {
    const char* query;
    json values;
    const char* error;
  };
  // The failures cover both stages: unknown syntax, tables and columns fail while the statement is
  // prepared, the constraints while it runs. An explicit NULL for s is refused and not replaced by
  // the column's default.
  for (const Case& c : {
           Case{"SELEC 1", json::array(), "near \"SELEC\": syntax error"},
           Case{"SELECT * FROM nowhere", json::array(), "no such table: nowhere"},
           Case{"SELECT nope FROM t", json::array(), "no such column: nope"},
           Case{"INSERT INTO t (id, s) VALUES (1, 'a'), (1, 'b')", json::array(),
                "UNIQUE constraint failed: t.id"},
           Case{"INSERT INTO t (s) VALUES ($1)", {nullptr}, "NOT NULL constraint failed: t.s"},
       }) {
    Answer a = execute(c.query, c.values);
    EXPECT_FALSE(a.ok) << c.query;
    EXPECT_EQ(a.error, c.error) << c.query;
    // run_select takes the same statements, INSERT included, and must report the same text.
    // Running the case again is possible because the failed INSERT left no row behind.
    EXPECT_EQ(select(c.query, c.values).error, c.error) << c.query;
  }
}

TEST_F(StatementsTest, BatchCommitsAllOrNothing) {
  // These are named variables because each SqlCall keeps only a pointer to its values. {nullptr}
  // is an array holding one null, not an absent list.
  json first = {"a"}, second = {"b", 2}, bad = {nullptr};
  // The answers come one per call, in call order. The second call adds ids 2 and 3 with the same
  // two values, and the UPDATE then touches all 3 rows but inserts none, hence lastInsertId 0.
  Answer ok = run_batch(db_.get(), {SqlCall{"INSERT INTO t (s) VALUES ($1)", &first},
                                    SqlCall{"INSERT INTO t (s, i) VALUES ($1, $2), ($1, $2)", &second},
                                    SqlCall{"UPDATE t SET r = 1", nullptr}});
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, json::parse(R"([{"rowsAffected": 1, "lastInsertId": 1},
    {"rowsAffected": 2, "lastInsertId": 3}, {"rowsAffected": 3, "lastInsertId": 0}])"));

  // The DELETE and the first INSERT succeed before the null fails, so the rollback has real work
  // to undo: the three earlier rows must be back afterwards.
  Answer failed = run_batch(
      db_.get(), {SqlCall{"DELETE FROM t", nullptr}, SqlCall{"INSERT INTO t (s) VALUES ($1)", &first},
                  SqlCall{"INSERT INTO t (s) VALUES ($1)", &bad},
                  SqlCall{"INSERT INTO t (s) VALUES ('never')", nullptr}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "NOT NULL constraint failed: t.s");
  EXPECT_EQ(select("SELECT s FROM t ORDER BY id").value, json::parse(R"([{"s":"a"},{"s":"b"},{"s":"b"}])"));
  // A nonzero autocommit flag means that no transaction is open; a batch that failed without
  // rolling back would leave it at 0.
  EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));

  // An empty batch succeeds with an empty list of answers.
  EXPECT_EQ(run_batch(db_.get(), {}).value, json::array());
  EXPECT_EQ(run_batch(db_.get(), {SqlCall{"SELEC", nullptr}}).error, "near \"SELEC\": syntax error");
  EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));
}

// The same statement text comes back within one batch with other values, both directly after
// itself and after a different statement. No call may see values left from an earlier one.
TEST_F(StatementsTest, BatchRepeatingATextBindsEachCallsOwnValues) {
  json a = {"a", 1}, b = {"b", 2}, c = {nullptr, 3}, none = json::array(), many = json::array();
  std::string wide = "INSERT INTO t (s, i) VALUES ";
  for (int row = 0; row < 60; ++row) {
    // Each row takes the later number for s and the earlier one for i: row 0 is ($2, $1) and row
    // 59 is ($120, $119). The values are pushed as number, then label, so row 0 stores "w0" and 0,
    // and binding by order of appearance would swap them.
    wide.append(row ? ", ($" : "($").append(std::to_string(2 * row + 2));
    wide.append(", $").append(std::to_string(2 * row + 1)).append(")");
    many.push_back(row);
    std::string label = "w";
    many.push_back(label.append(std::to_string(row)));
  }
  const std::string insert = "INSERT INTO t (s, i) VALUES ($1, $2)";
  const std::string two = "INSERT INTO t (s) VALUES ('m'); UPDATE t SET r = $1";
  // The last call repeats the insert with no values, so $1 must be NULL and fail. Had the "a" of
  // an earlier call stayed bound, the batch would succeed. The failure undoes the eight calls
  // before it.
  Answer ok =
      run_batch(db_.get(), {SqlCall{insert, &a}, SqlCall{insert, &b}, SqlCall{"UPDATE t SET r = 1", nullptr},
                            SqlCall{insert, &a}, SqlCall{wide, &many}, SqlCall{wide, &many}, SqlCall{two, &b},
                            SqlCall{two, &b}, SqlCall{insert, &none}});
  ASSERT_FALSE(ok.ok);
  EXPECT_EQ(ok.error, "NOT NULL constraint failed: t.s");
  EXPECT_EQ(select("SELECT COUNT(*) AS n FROM t").value, json::parse(R"([{"n": 0}])"));
  EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));

  // The same calls without the failing one. The rollback left t empty, so ids start at 1 again.
  Answer done =
      run_batch(db_.get(), {SqlCall{insert, &a}, SqlCall{insert, &b}, SqlCall{"UPDATE t SET r = 1", nullptr},
                            SqlCall{insert, &a}, SqlCall{wide, &many}, SqlCall{wide, &many}, SqlCall{two, &b},
                            SqlCall{two, &b}});
  ASSERT_TRUE(done.ok) << done.error;
  // The wide inserts take ids 4 to 63 and 64 to 123. The first call of the two-statement text adds
  // id 124 and updates 124 rows, making 125; the next adds id 125 and makes 126.
  EXPECT_EQ(done.value,
            json::parse(R"([{"rowsAffected": 1, "lastInsertId": 1}, {"rowsAffected": 1, "lastInsertId": 2},
    {"rowsAffected": 2, "lastInsertId": 0}, {"rowsAffected": 1, "lastInsertId": 3},
    {"rowsAffected": 60, "lastInsertId": 63}, {"rowsAffected": 60, "lastInsertId": 123},
    {"rowsAffected": 125, "lastInsertId": 124}, {"rowsAffected": 126, "lastInsertId": 125}])"));
  EXPECT_EQ(select("SELECT s, i FROM t WHERE id IN (1, 2, 3, 4, 63, 64)").value,
            json::parse(R"([{"s": "a", "i": 1}, {"s": "b", "i": 2}, {"s": "a", "i": 1}, {"s": "w0", "i": 0},
              {"s": "w59", "i": 59}, {"s": "w0", "i": 0}])"));
  EXPECT_EQ(run_batch(db_.get(), {SqlCall{insert, &c}, SqlCall{insert, &c}}).error,
            "NOT NULL constraint failed: t.s");
  EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));
}

TEST_F(StatementsTest, NoFilesBesideTheDatabase) {
  std::string other = home_.root() + "/other.db";
  struct Case {
    std::string query;
    const char* error;
  };
  // ATTACH and VACUUM INTO would each create a file at a path the statement chooses. The texts
  // differ between the cases, so each carries its own.
  for (const Case& c : {Case{"ATTACH DATABASE '" + other + "' AS other", "not authorized"},
                        Case{"VACUUM INTO '" + other + "'", "authorization denied"},
                        Case{"DETACH DATABASE temp", "not authorized"}}) {
    Answer a = execute(c.query);
    EXPECT_FALSE(a.ok) << c.query;
    EXPECT_EQ(a.error, c.error) << c.query;
  }
  // An error alone would not prove that nothing was written, so the disk is checked too.
  EXPECT_FALSE(std::filesystem::exists(other));
  Answer ext = select("SELECT load_extension('/nonexistent/lib.so') AS x");
  EXPECT_FALSE(ext.ok);
  EXPECT_EQ(ext.error, "not authorized");
}

TEST_F(StatementsTest, ConnectionEnforcesForeignKeysAndWaitsOnLocks) {
  // SQLite keeps foreign key enforcement per connection, so it has to be on for each one opened.
  // The busy timeout is in milliseconds, and SQLite names its result column "timeout".
  EXPECT_EQ(select("PRAGMA foreign_keys").value, json::parse(R"([{"foreign_keys": 1}])"));
  EXPECT_EQ(select("PRAGMA busy_timeout").value, json::parse(R"([{"timeout": 5000}])"));
  exec("CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE child (p INTEGER REFERENCES parent(id))");
  // parent is empty, so the reference to 1 has no target.
  EXPECT_EQ(execute("INSERT INTO child VALUES ($1)", {1}).error, "FOREIGN KEY constraint failed");
}

TEST_F(StatementsTest, ATextWithANulIsRefused) {
  // The lengths are given because building a string from a bare literal would stop at the NUL.
  // SQLite also ends a statement text there, so without the refusal the part behind it would be
  // dropped silently.
  for (const std::string& query : {std::string("SELECT 1\0", 9), std::string("\0SELECT 1", 9),
                                   std::string("SELECT 1; \0 SELECT 2", 20)}) {
    EXPECT_EQ(select(query).error, "the statement text holds a NUL character");
    EXPECT_EQ(execute(query).error, "the statement text holds a NUL character");
    const json none = json::array();
    EXPECT_EQ(run_batch(db_.get(), {SqlCall{query, &none}}).error,
              "the statement text holds a NUL character");
  }
  // A trailing comment is no further statement: it neither fails nor replaces the rows of the
  // SELECT.
  EXPECT_EQ(select("SELECT 1 AS a; -- only a comment after").value, json::parse(R"([{"a": 1}])"));
}

TEST_F(StatementsTest, OnlyThePagesOwnPragmasRun) {
  struct Case {
    const char* query;
    const char* error;  // nullptr: it runs
  };
  for (const Case& c : {
           Case{"PRAGMA foreign_keys = ON", nullptr},
           Case{"PRAGMA foreign_keys", nullptr},
           Case{"PRAGMA journal_mode = WAL", nullptr},
           Case{"PRAGMA main.journal_mode = wal", nullptr},
           Case{"PRAGMA busy_timeout = 5000", nullptr},
           Case{"PRAGMA writable_schema = ON", "PRAGMA writable_schema = ON is not allowed"},
           Case{"PRAGMA Writable_Schema = 1", "PRAGMA writable_schema = 1 is not allowed"},
           Case{"PRAGMA journal_mode = OFF", "PRAGMA journal_mode = OFF is not allowed"},
           Case{"PRAGMA foreign_keys = OFF", "PRAGMA foreign_keys = OFF is not allowed"},
           Case{"PRAGMA synchronous = OFF", "PRAGMA synchronous = OFF is not allowed"},
           Case{"PRAGMA table_info(t)", "PRAGMA table_info = t is not allowed"},
           Case{"SELECT 1; PRAGMA schema_version = 1", "PRAGMA schema_version = 1 is not allowed"},
       }) {
    Answer a = select(c.query);
    if (c.error) {
      EXPECT_EQ(a.error, c.error) << c.query;
    } else {
      EXPECT_TRUE(a.ok) << c.query << ": " << a.error;
    }
  }
  // Defensive mode: the schema tables cannot be written even by a statement that passes.
  int defensive = 0;
  // Passing -1 reads the setting into the variable without changing it.
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  EXPECT_EQ(defensive, 1);
  EXPECT_EQ(execute("UPDATE sqlite_master SET sql = 'x' WHERE name = 't'").error,
            "table sqlite_master may not be modified");
  EXPECT_TRUE(select("SELECT * FROM t").ok);
}

TEST_F(StatementsTest, ABatchMayNotMarkTransactionsOfItsOwn) {
  const char* refusal = "BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT and RELEASE are not allowed in a batch";
  json first = {"kept?"};
  // A COMMIT let through would make the first insert permanent before the third call fails on its
  // NULL, and the batch could no longer be undone as a whole. The expected error is the refusal,
  // not the NOT NULL text.
  for (const char* statement : {"COMMIT", "END", "ROLLBACK", "BEGIN", "SAVEPOINT s", "RELEASE s",
                                "ROLLBACK TO s", "INSERT INTO t (s) VALUES ('x'); COMMIT"}) {
    Answer a =
        run_batch(db_.get(), {SqlCall{"INSERT INTO t (s) VALUES ($1)", &first}, SqlCall{statement, nullptr},
                              SqlCall{"INSERT INTO t (s) VALUES (NULL)", nullptr}});
    EXPECT_EQ(a.error, refusal) << statement;
    EXPECT_TRUE(sqlite3_get_autocommit(db_.get())) << statement;
  }
  // The count is taken after the whole loop, so a single "kept?" or 'x' row surviving from any of
  // the eight batches would show.
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").value, json::parse(R"([{"n": 0}])"));
}

TEST_F(StatementsTest, NoCallLeavesATransactionOpen) {
  const std::string refusal =
      "BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT and RELEASE are not allowed: each call commits by itself";
  const json none = json::array();
  for (const char* statement :
       {"BEGIN", "BEGIN IMMEDIATE", "begin exclusive transaction", "COMMIT", "END", "ROLLBACK", "SAVEPOINT s",
        "RELEASE s", "ROLLBACK TO s", "INSERT INTO t (s) VALUES ('x'); BEGIN",
        "BEGIN; INSERT INTO t (s) VALUES ('a'); COMMIT"}) {
    // Both entry points must refuse, as either of them could otherwise open a transaction that
    // later calls would run inside.
    for (bool as_select : {false, true}) {
      SqlCall call{statement, &none};
      Answer a = as_select ? run_select(db_.get(), call) : run_execute(db_.get(), call);
      EXPECT_EQ(a.error, refusal) << statement << (as_select ? " (select)" : " (execute)");
      EXPECT_TRUE(sqlite3_get_autocommit(db_.get())) << statement;
    }
  }
  // The statement before a refused one still committed by itself; a batch after them all still runs.
  json value = {"after"};
  EXPECT_TRUE(run_batch(db_.get(), {SqlCall{"INSERT INTO t (s) VALUES ($1)", &value}}).ok);
  // The INSERT before the refused BEGIN ran once through each entry point, hence two "x" rows. No
  // "a" appears, because that text stops at its leading BEGIN.
  EXPECT_EQ(select("SELECT s FROM t ORDER BY id").value,
            json::parse(R"([{"s": "x"}, {"s": "x"}, {"s": "after"}])"));
}

TEST_F(StatementsTest, ResultsLargerThanTheCapFail) {
  const json none = json::array();
  // 1000 zero bytes are 2001 bytes of JSON text: "[0,0,...]".
  SqlCall blob{"SELECT zeroblob(1000) AS b", &none};
  // The cap counts JSON text, not stored bytes: the blob is exactly 1000 bytes, yet its text is
  // over twice as long.
  EXPECT_EQ(run_select(db_.get(), blob, 1000).error, "result too large");
  Answer fits = run_select(db_.get(), blob, 4000);
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_LE(fits.value_text.size(), 4000u);
  SqlCall rows{
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) SELECT x FROM c",
      &none};
  // The cap covers the rows together. Each row is short, as {"x":1}, but the 1000 of them come to
  // 9894 bytes.
  EXPECT_EQ(run_select(db_.get(), rows, 5000).error, "result too large");
  EXPECT_EQ(json::parse(run_select(db_.get(), rows).value_text).size(), 1000u);
  SqlCall text{"SELECT printf('%.*c', 3000, 'x') AS s", &none};
  // The key, quotes and brackets count too: 3000 characters become 3010 bytes, above 3000 and
  // below 3100.
  EXPECT_EQ(run_select(db_.get(), text, 3000).error, "result too large");
  EXPECT_TRUE(run_select(db_.get(), text, 3100).ok);
}

TEST_F(StatementsTest, AnAnswerOfExactlyTheCapFitsAndOneByteLessFails) {
  const json none = json::array();
  for (const char* query : {
           "SELECT 12345 AS i, -7 AS j",
           "SELECT 2.5 AS r, 1e300 AS big, 3.0 AS whole, 9e999 AS inf",
           "SELECT 'plain' AS s, 'q\"b\\' || char(10, 9, 1, 31) AS e",
           "SELECT 'é€😀' AS u, CAST(x'41ff80e282' AS TEXT) AS bad",
           "SELECT x'00090a63ff' AS b, x'' AS empty, NULL AS n",
           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40) SELECT x, 'v' || x "
           "AS v FROM c",
       }) {
    SqlCall call{query, &none};
    Answer whole = run_select(db_.get(), call);
    ASSERT_TRUE(whole.ok) << query << ": " << whole.error;
    // The uncapped run supplies the exact size. The first query gives [{"i":12345,"j":-7}], 20
    // bytes, so a cap of 20 must pass and 19 must fail.
    const std::size_t size = whole.value_text.size();
    Answer at_cap = run_select(db_.get(), call, size);
    EXPECT_TRUE(at_cap.ok) << query << ": " << at_cap.error;
    EXPECT_EQ(at_cap.value_text, whole.value_text) << query;
    EXPECT_EQ(run_select(db_.get(), call, size - 1).error, "result too large") << query;
  }
}

TEST_F(StatementsTest, NoNativePointerAndNoUnboundedValue) {
  struct Case {
    const char* query;
    const char* error;
  };
  // The function is refused by name in any letter case, with one argument or two. The size cases
  // return just a length, which shows that the limit also holds for values made inside a query and
  // not only for those in the answer.
  for (const Case& c : {
           Case{"SELECT fts3_tokenizer('simple') AS p", "the function fts3_tokenizer is not allowed"},
           Case{"SELECT FTS3_Tokenizer('evil', x'4141414141414141') AS p",
                "the function fts3_tokenizer is not allowed"},
           Case{"CREATE VIRTUAL TABLE v USING fts3(x, tokenize=evil)", "unknown tokenizer: evil"},
           Case{"SELECT length(zeroblob(100000000)) AS n", "string or blob too big"},
           Case{"SELECT length(randomblob(20000000)) AS n", "string or blob too big"},
       }) {
    EXPECT_EQ(select(c.query).error, c.error) << c.query;
  }
  EXPECT_EQ(select("SELECT length(zeroblob(1000000)) AS n").value, json::parse(R"([{"n": 1000000}])"));
  // One character over the limit, this time in a bound value: the text never passes through a SQL
  // function, yet it meets the same error.
  const json big = {std::string(lrv::host::max_value_length + 1, 'x')};
  EXPECT_EQ(execute("INSERT INTO t (s) VALUES ($1)", big).error, "string or blob too big");
}

TEST_F(StatementsTest, AStatementRunningPastTheBoundIsInterrupted) {
  // A second connection is opened with a bound of 200 milliseconds, so the test does not have to
  // wait for a longer one.
  auto opened = lrv::host::open_database(home_.folder(), "lrv.db", std::chrono::milliseconds(200));
  ASSERT_TRUE(opened.connection) << opened.error;
  const json none = json::array();
  // The recursion has no end condition, and count(*) yields no row before it ends, so nothing but
  // the time bound can stop it.
  SqlCall endless{
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c", &none};
  EXPECT_EQ(run_select(opened.connection.get(), endless).error, "interrupted");
  // The bound is each statement's own: the next one runs.
  EXPECT_EQ(run_select(opened.connection.get(), SqlCall{"SELECT 1 AS one", &none}).value_text,
            R"([{"one":1}])");
  // The bound also holds for a statement inside a batch.
  EXPECT_EQ(run_batch(opened.connection.get(), {endless}).error, "interrupted");
}
