// A library file with a damaged page: the first load sees it before anything is written, keeps the
// file as it is, copies it aside and says so; the program's later loads change nothing either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_health.h"
#include "host/sql/sql_service.h"
#include "sql_test_support.h"

using lrv::host::HostService;
using lrv::testing::call;
using lrv::testing::RawDb;
using lrv::testing::value_of;
using nlohmann::json;

namespace {

const json db = {{"db", "sqlite:lrv.db"}};

// With `check_at_start`, the damage check runs from the service's making, as the program makes it.
HostService service(bool check_at_start = false) {
  return lrv::host::make_sql_service(
      {"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list(), check_at_start});
}

// A check from the start that finds nothing until `opened` is set, as on a large library, then checks.
HostService slowly_checked(std::shared_future<void> opened) {
  return lrv::host::make_sql_service(
      {"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list(), true, [opened](const std::string& path) {
         opened.wait();
         return lrv::host::damaged_database(path);
       }});
}

// The answer of `call`, or a failure that names what did not answer within ten seconds.
lrv::host::Answer within_bound(std::future<lrv::host::Answer>& answer, const std::string& what) {
  if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return lrv::host::failure(what + " did not answer within 10 s");
  return answer.get();
}

// A migrated library of one backtest with 3,000 deals, its log folded into the file.
void write_library(const lrv::testing::TempConfigHome& home) {
  HostService sql = service();
  value_of(call(sql, "load", db));
  value_of(call(sql, "close", db));
  RawDb raw(home.db_path());
  raw.exec(
      "INSERT INTO reports (id, created_at, source, platform, stats_json) VALUES (1, 0, 'tester', 'mt5', "
      "'{}');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO deals (report_id, seq, time_ms, symbol, comment) "
      "SELECT 1, i, i * 60000, 'EURUSD', printf('deal %050d', i) FROM n;"
      "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Damages the b-tree header of the library's schema page, as a cut write would.
std::string damage_library(const lrv::testing::TempConfigHome& home) {
  std::string bytes = lrv::testing::read_file(home.db_path());
  bytes.replace(100, 12, std::string(12, '\xff'));
  lrv::testing::write_file(home.db_path(), bytes);
  return bytes;
}

// The names of the files of the folder that are copies of a damaged library or its log.
std::vector<std::string> copies_in(const std::string& folder) {
  std::vector<std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find("-damaged-") != std::string::npos)
      copies.push_back(entry.path().string());
  return copies;
}

// The copy a load's error names, or "" when it names none.
std::string named_copy(const std::string& error) {
  const std::size_t named = error.find("a copy of it is at ");
  if (named == std::string::npos) return "";
  return error.substr(named + 19, error.find(". Close") - named - 19);
}

std::string files_in(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names += entry.path().filename().string() + " ";
  return names;
}

}  // namespace

TEST(SqlDamage, ADamagedPageIsSeenAtTheFirstLoadAndTheFileIsKeptAndCopied) {
  struct Case {
    const char* what;
    const char* page_query;  // the page to damage
    std::size_t at;          // where in it its b-tree header starts
    bool reads_ahead;        // whether reads go ahead of a check from the start (the schema is read)
  };
  for (bool check_at_start : {false, true})
    for (const Case& c : {
             Case{"a page of the deals", "SELECT rootpage FROM sqlite_master WHERE name = 'deals'", 0, true},
             Case{"a page of an index", "SELECT rootpage FROM sqlite_master WHERE name = 'idx_deals_report'",
                  0, true},
             Case{"the schema's page", "SELECT 1", 100, false},
         }) {
      SCOPED_TRACE(std::string(c.what) + (check_at_start ? ", checked from the start" : ""));
      lrv::testing::TempConfigHome home;
      write_library(home);
      std::size_t page = 0, page_size = 0;
      {
        RawDb raw(home.db_path());
        page = std::stoul(raw.scalar(c.page_query));
        page_size = std::stoul(raw.scalar("PRAGMA page_size"));
      }
      std::string bytes = lrv::testing::read_file(home.db_path());
      ASSERT_GT(bytes.size(), page * page_size);
      bytes.replace((page - 1) * page_size + c.at, 12, std::string(12, '\xff'));
      lrv::testing::write_file(home.db_path(), bytes);

      // Checked from the start, the load goes ahead of the check where the schema reads, and the first
      // write waits for it; where the schema does not read, the load waits for the check.
      std::promise<void> open_check;
      HostService sql = check_at_start ? slowly_checked(open_check.get_future().share()) : service();
      lrv::host::Answer first;
      if (!check_at_start) first = call(sql, "load", db);
      if (check_at_start && !c.reads_ahead) {
        auto loading = std::async(std::launch::async, [&sql] { return call(sql, "load", db); });
        EXPECT_EQ(loading.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "the load answered before the check ended";
        open_check.set_value();
        first = within_bound(loading, "the load, once the check ended");
      }
      if (check_at_start && c.reads_ahead) {
        auto loading = std::async(std::launch::async, [&sql] { return call(sql, "load", db); });
        first = within_bound(loading, "the load, while the check runs");
        if (!first.ok) open_check.set_value();
        ASSERT_TRUE(first.ok) << first.error;
        auto written = std::async(std::launch::async, [&sql] {
          return call(sql, "execute", {{"db", "sqlite:lrv.db"}, {"query", "DELETE FROM deals"}});
        });
        open_check.set_value();
        first = within_bound(written, "the first write");
      }
      ASSERT_FALSE(first.ok);
      const std::string head = "the database " + home.db_path() + " is damaged (";
      EXPECT_EQ(first.error.rfind(head, 0), 0u) << first.error;
      EXPECT_EQ(first.error.find('\n'), std::string::npos) << "one line: " << first.error;
      const std::size_t named = first.error.find("a copy of it is at ");
      ASSERT_NE(named, std::string::npos) << first.error;
      const std::string copy = first.error.substr(named + 19, first.error.find(". Close") - named - 19);
      EXPECT_EQ(copy.rfind(home.folder() + "/lrv-damaged-", 0), 0u) << copy;
      EXPECT_TRUE(copy.ends_with(".db")) << copy;
      EXPECT_NE(first.error.find("Close the program, then put back a backup of the database or move it out"),
                std::string::npos);
      EXPECT_EQ(lrv::testing::read_file(copy), bytes);

      // Nothing is written into the damaged file, by this load or any later call of the process.
      EXPECT_EQ(call(sql, "load", db).error, first.error);
      EXPECT_EQ(call(sql, "execute", {{"db", "sqlite:lrv.db"}, {"query", "DELETE FROM deals"}}).error,
                "database sqlite:lrv.db is not loaded");
      EXPECT_EQ(lrv::testing::read_file(home.db_path()), bytes);
      EXPECT_FALSE(std::filesystem::exists(home.db_path() + "-wal") &&
                   std::filesystem::file_size(home.db_path() + "-wal") > 0);
      // Beside the file and its copy, only the empty log and index a reader leaves.
      for (const auto& entry : std::filesystem::directory_iterator(home.folder())) {
        const std::string name = entry.path().string();
        EXPECT_TRUE(name == home.db_path() || name == copy || name == home.db_path() + "-wal" ||
                    name == home.db_path() + "-shm")
            << files_in(home.folder());
      }
    }
}

TEST(SqlDamage, ASoundLibraryLoadsAndKeepsItsRowsWithNoCopy) {
  for (bool check_at_start : {false, true}) {
    SCOPED_TRACE(check_at_start ? "checked from the start" : "checked at the first load");
    lrv::testing::TempConfigHome home;
    write_library(home);
    HostService sql = service(check_at_start);
    EXPECT_EQ(value_of(call(sql, "load", db)), "sqlite:lrv.db");
    EXPECT_EQ(value_of(call(sql, "select",
                            {{"db", "sqlite:lrv.db"}, {"query", "SELECT count(*) AS n FROM deals"}})),
              json::parse(R"([{"n": 3000}])"));
    for (const auto& entry : std::filesystem::directory_iterator(home.folder()))
      EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  }
}

TEST(SqlDamage, EveryStartNamesTheOneCopyOfTheLibraryAsItStands) {
  lrv::testing::TempConfigHome home;
  write_library(home);
  const std::string bytes = damage_library(home);
  std::string first;
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    HostService sql = service();
    const auto loaded = call(sql, "load", db);
    ASSERT_FALSE(loaded.ok);
    const std::string copy = named_copy(loaded.error);
    ASSERT_NE(copy, "") << loaded.error;
    if (start == 0) first = copy;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copies_in(home.folder()), std::vector<std::string>{first}) << files_in(home.folder());
    EXPECT_EQ(lrv::testing::read_file(copy), bytes);
  }
  // Once the library changes, its copy no longer is one of it as it stands.
  lrv::testing::write_file(home.db_path(), bytes + std::string(4096, '\0'));
  const auto changed = call(service(), "load", db);
  ASSERT_FALSE(changed.ok);
  EXPECT_NE(named_copy(changed.error), first) << changed.error;
  EXPECT_EQ(copies_in(home.folder()).size(), 2u) << files_in(home.folder());
}

TEST(SqlDamage, ACopyThatFailsLeavesNothingUnderTheCopysNames) {
  struct Case {
    const char* what;
    rlim_t room;      // the largest file the copy may write
    std::size_t log;  // bytes of the library's log; 0 for none
  };
  // The reader's shared-memory file takes 32 KiB.
  for (const Case& c :
       {Case{"room for the first pages", 32768, 0}, Case{"room for part of the library", 98304, 0},
        Case{"room for the library, not its log", 0, 1 << 20}}) {
    SCOPED_TRACE(c.what);
    lrv::testing::TempConfigHome home;
    write_library(home);
    damage_library(home);
    const std::size_t size = std::filesystem::file_size(home.db_path());
    ASSERT_GT(size, 98304u);
    // A log SQLite does not take (its header is no log's), as a cut write can leave it.
    if (c.log > 0) lrv::testing::write_file(home.db_path() + "-wal", std::string(c.log, 'x'));
    const rlim_t room = c.log > 0 ? size + 4096 : c.room;
    // The file size limit stands in for a full disk, in a child of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{room, room};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
      const auto loaded = call(service(), "load", db);
      if (loaded.ok) ::_exit(11);
      if (loaded.error.find("and no copy of it could be made (") == std::string::npos) ::_exit(12);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(copies_in(home.folder()), std::vector<std::string>{}) << files_in(home.folder());
    // With room again, the next start makes the copy.
    const auto loaded = call(service(), "load", db);
    ASSERT_FALSE(loaded.ok);
    EXPECT_NE(named_copy(loaded.error), "") << loaded.error;
  }
}

TEST(SqlDamage, ReadsGoAheadOfASlowCheckAndTheFirstWriteWaitsForIt) {
  lrv::testing::TempConfigHome home;
  write_library(home);
  std::promise<void> open_check;
  HostService sql = slowly_checked(open_check.get_future().share());
  // Lets the check go on a failure too, so that the calls under way end.
  bool check_open = false;
  auto let_check_go = [&] {
    if (!check_open) open_check.set_value();
    check_open = true;
  };

  auto loaded = std::async(std::launch::async, [&sql] { return call(sql, "load", db); });
  const auto load = within_bound(loaded, "the load, while the check runs");
  if (!load.ok) let_check_go();
  ASSERT_EQ(value_of(load), "sqlite:lrv.db");
  auto counted = std::async(std::launch::async, [&sql] {
    return call(sql, "select", {{"db", "sqlite:lrv.db"}, {"query", "SELECT count(*) AS n FROM deals"}});
  });
  auto mode = std::async(std::launch::async, [&sql] {
    return call(sql, "select",
                {{"db", "sqlite:lrv.db"}, {"query", "SELECT journal_mode FROM pragma_journal_mode"}});
  });
  const auto asked = within_bound(mode, "the journal mode asked, while the check runs");
  if (!asked.ok) let_check_go();
  ASSERT_EQ(value_of(asked), json::parse(R"([{"journal_mode": "wal"}])"));
  const auto count = within_bound(counted, "a select, while the check runs");
  if (!count.ok) let_check_go();
  ASSERT_EQ(value_of(count), json::parse(R"([{"n": 3000}])"));

  // The page's settings, which write nothing, answer too.
  auto set = std::async(std::launch::async, [&sql] {
    return call(sql, "execute", {{"db", "sqlite:lrv.db"}, {"query", "PRAGMA foreign_keys = ON"}});
  });
  const auto settings = within_bound(set, "the page's settings, while the check runs");
  if (!settings.ok) let_check_go();
  ASSERT_TRUE(settings.ok) << settings.error;

  auto written = std::async(std::launch::async, [&sql] {
    return call(sql, "execute", {{"db", "sqlite:lrv.db"}, {"query", "DELETE FROM deals WHERE seq > 1000"}});
  });
  EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the write answered before the check ended";
  let_check_go();
  EXPECT_TRUE(within_bound(written, "the write, once the check ended").ok);
  EXPECT_EQ(
      value_of(call(sql, "select", {{"db", "sqlite:lrv.db"}, {"query", "SELECT count(*) AS n FROM deals"}})),
      json::parse(R"([{"n": 1000}])"));
  for (const auto& entry : std::filesystem::directory_iterator(home.folder()))
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}
