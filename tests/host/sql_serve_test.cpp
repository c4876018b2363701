#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "sql_test_support.h"

extern char** environ;

namespace {

// The real program in serve mode, with its configuration folder in a temporary place.
class ServedProgram {
 public:
  explicit ServedProgram(const std::string& config_home) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, which is where the address line
    // is printed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      // The inherited XDG_CONFIG_HOME is dropped so that the entry added below is the only one,
      // and the child is given no display.
      if (!v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("DISPLAY=") &&
          !v.starts_with("WAYLAND_DISPLAY="))
        env_text.emplace_back(v);
    }
    env_text.push_back("XDG_CONFIG_HOME=" + config_home);
    std::vector<char*> envp;
    // Pointers are taken only once `env_text` is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    char serve[] = "--serve";
    char* argv[] = {const_cast<char*>(LRV_BINARY), serve, nullptr};
    EXPECT_EQ(posix_spawn(&pid_, LRV_BINARY, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, fgets would wait forever on a child that exits without
    // printing.
    close(out[1]);
    FILE* from = fdopen(out[0], "r");
    char line[256] = {};
    if (fgets(line, sizeof line, from)) address_ = line;
    fclose(from);
    std::smatch m;
    // fgets keeps the newline, so the pattern has to end with one.
    std::regex form(R"(^http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n$)");
    EXPECT_TRUE(std::regex_match(address_, m, form)) << address_;
    if (m.size() == 3) {
      port_ = std::stoi(m[1]);
      token_ = m[2];
    }
  }
  ~ServedProgram() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  // `encoded_name` goes into the path as it stands, so the caller percent-encodes it:
  // `plugin%3Asql%7Cload` is `plugin:sql|load`. A missing response becomes an ordinary error
  // object, which a comparison can then print.
  nlohmann::json call(const std::string& encoded_name, const nlohmann::json& args) {
    httplib::Client client("127.0.0.1", port_);
    auto res =
        client.Post("/ipc/" + encoded_name, {{"X-Lrv-Token", token_}}, args.dump(), "application/json");
    if (!res) return {{"ok", false}, {"error", "no answer"}};
    return nlohmann::json::parse(res->body);
  }

 private:
  pid_t pid_ = -1;
  std::string address_, token_;
  int port_ = 0;
};

nlohmann::json ok(nlohmann::json value) { return {{"ok", true}, {"value", std::move(value)}}; }

}  // namespace

TEST(SqlServeMode, PageLoadsAndUsesTheDatabaseThroughTheBridge) {
  lrv::testing::TempConfigHome home;
  // Declared after `home`, so the program is stopped and reaped before its folder is deleted.
  ServedProgram program(home.root());
  EXPECT_FALSE(std::filesystem::exists(home.folder()));

  const nlohmann::json db = {{"db", "sqlite:lrv.db"}};
  auto statement = [](const std::string& query, nlohmann::json values) {
    return nlohmann::json{{"db", "sqlite:lrv.db"}, {"query", query}, {"values", std::move(values)}};
  };
  EXPECT_EQ(program.call("plugin%3Asql%7Cload", db), ok("sqlite:lrv.db"));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cexecute", statement("PRAGMA foreign_keys = ON", nlohmann::json::array())),
      ok({{"rowsAffected", 0}, {"lastInsertId", 0}}));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect", statement("PRAGMA journal_mode = WAL", nlohmann::json::array())),
      ok(nlohmann::json::parse(R"([{"journal_mode": "wal"}])")));
  EXPECT_TRUE(program.call("plugin%3Asql%7Cexecute",
                           statement("PRAGMA busy_timeout = 5000", nlohmann::json::array()))["ok"]);

  // No statement here creates `cloud_cache`, so loading must have done it. The timestamp does not
  // fit in 32 bits, so reading it back also checks 64-bit integers.
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cexecute",
                   statement("INSERT INTO cloud_cache (kind, items_json, synced_at) VALUES ($1, $2, $3)",
                             {"backtests", "[]", 1700000000000LL})),
      ok({{"rowsAffected", 1}, {"lastInsertId", 1}}));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect",
                   statement("SELECT items_json, synced_at FROM cloud_cache WHERE kind = $1", {"backtests"})),
      ok(nlohmann::json::parse(R"([{"items_json": "[]", "synced_at": 1700000000000}])")));
  EXPECT_EQ(
      program.call("plugin%3Asql%7Cselect", statement("SELECT * FROM nowhere", nlohmann::json::array())),
      (nlohmann::json{{"ok", false}, {"error", "no such table: nowhere"}}));
  // Relative to the configuration folder this path would land directly in the temporary root,
  // where the last check looks for it.
  EXPECT_EQ(program.call("plugin%3Asql%7Cload", {{"db", "sqlite:../elsewhere.db"}})["ok"], false);

  lrv::testing::RawDb raw(home.db_path());
  // SQLite records WAL mode in the database file, so a separate connection sees it too.
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM _lrv_migrations"), "10");
  EXPECT_FALSE(std::filesystem::exists(home.root() + "/elsewhere.db"));
}
