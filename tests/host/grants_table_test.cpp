/*
 * Pins the contents of the built-in grant table, so that a key or scope added, lost or widened by
 * accident fails a test. The tests walk the table that app_grants returns: its command keys, the
 * numbered scopes those grants point to, and the scopes held for whole services. Small helpers cut
 * the service out of a key and collect patterns through the scope numbers.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/app_context.h"
#include "config/grants.h"

using lrv::config::app_grants;
using lrv::config::ScopeEntry;

namespace {

// Skips the 7 characters of "plugin:" and stops at the bar: in plugin:fs|mkdir the bar is at index
// 9, so 2 characters, fs, remain. The key must start with that prefix.
std::string service_of(const std::string& key) { return key.substr(7, key.find('|') - 7); }

std::vector<std::string> allow_patterns(int scope) {
  std::vector<std::string> out;
  for (const ScopeEntry& e : app_grants().command_scopes.at(scope).allow) out.push_back(e.pattern);
  return out;
}

// Follows each grant of the key to its numbered scope and keeps grant order; 0 means the grant has
// no scope. An unknown key or scope number throws from at().
std::vector<std::string> joined_allows(const std::string& key) {
  std::vector<std::string> out;
  for (const auto& g : app_grants().commands.at(key))
    if (g.scope != 0)
      for (const std::string& p : allow_patterns(g.scope)) out.push_back(p);
  return out;
}

}  // namespace

TEST(GrantTable, HoldsTheDesignedKeysPlusOurOwn) {
  const auto& commands = app_grants().commands;
  // 124 keys of 16 services as designed; plus the yes/no box, the SQL batch
  // and the three credential calls of our own.
  std::set<std::string> ours = {"plugin:dialog|confirm", "plugin:sql|batch", "plugin:credentials|get",
                                "plugin:credentials|set", "plugin:credentials|delete"};
  std::set<std::string> services;
  int designed = 0;
  for (const auto& [key, grants] : commands) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    if (ours.count(key)) continue;
    ++designed;
    // Counts services of the designed keys only, so credentials, whose keys are all in the set
    // above, is not among the 16.
    services.insert(service_of(key));
  }
  EXPECT_EQ(designed, 124);
  EXPECT_EQ(services.size(), 16u);
  for (const std::string& key : ours) EXPECT_TRUE(commands.count(key)) << key;
  EXPECT_EQ(commands.size(), 129u);
}

TEST(GrantTable, EveryGrantIsForTheMainWindowAndEachScopeHasOneGrant) {
  std::map<int, int> uses;
  for (const auto& [key, grants] : app_grants().commands) {
    for (const auto& g : grants) {
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(g.webviews.empty()) << key;
      if (g.scope) ++uses[g.scope];
    }
  }
  // Equal sizes, together with the lookup of each used number below, show that no scope is left
  // without a grant and no grant points to a missing scope.
  EXPECT_EQ(uses.size(), app_grants().command_scopes.size());
  for (const auto& [scope, count] : uses) {
    EXPECT_EQ(count, 1) << "scope " << scope;
    EXPECT_TRUE(app_grants().command_scopes.count(scope));
    EXPECT_TRUE(app_grants().command_scopes.at(scope).deny.empty());
  }
  EXPECT_TRUE(app_grants().denied.empty());
  EXPECT_FALSE(app_grants().app_commands_checked);
}

TEST(GrantTable, ScopesOfTheServicesAreAsDesigned) {
  struct Case {
    const char* key;
    std::size_t grants;
    std::vector<std::string> allows;
  };
  std::vector<std::string> cloud = {"https://$CLOUD_HOST/*", "https://*.$CLOUD_HOST/*"};
  // The middle number counts grants, not patterns. The two can differ: exists has two grants but a
  // single pattern, so one of them adds nothing. An empty list, as for read_dir, means the
  // command's own grants bring no patterns.
  for (const Case& c : {
           Case{"plugin:http|fetch", 1, cloud},
           Case{"plugin:http|fetch_send", 1, cloud},
           Case{"plugin:http|fetch_read_body", 1, cloud},
           Case{"plugin:http|fetch_cancel_body", 1, cloud},
           Case{"plugin:http|fetch_cancel", 1, cloud},
           Case{"plugin:fs|mkdir", 2, {"$DOCUMENT", "$DOCUMENT/**"}},
           Case{"plugin:fs|write_text_file", 1, {"$DOCUMENT/**"}},
           Case{"plugin:fs|read_text_file", 3, {"$DOCUMENT/**", "$DESKTOP/**", "$DOWNLOAD/**"}},
           Case{"plugin:fs|remove", 1, {"$DOCUMENT/**"}},
           Case{"plugin:fs|exists", 2, {"$DOCUMENT/**"}},
           Case{"plugin:fs|read_dir", 1, {}},
           Case{"plugin:fs|read_file", 1, {}},
           Case{"plugin:fs|scope-app-index", 1, {}},
           Case{"plugin:opener|open_url", 1, {}},
           Case{"plugin:opener|open_path", 1, {"$DOCUMENT", "$DOCUMENT/**"}},
           Case{"plugin:dialog|message", 1, {}},
           Case{"plugin:sql|execute", 1, {}},
           Case{"plugin:process|restart", 1, {}},
       }) {
    ASSERT_TRUE(app_grants().commands.count(c.key)) << c.key;
    EXPECT_EQ(app_grants().commands.at(c.key).size(), c.grants) << c.key;
    EXPECT_EQ(joined_allows(c.key), c.allows) << c.key;
  }
  // The URL patterns belong to the service as a whole, which is why open_url has an empty list of
  // its own above.
  const auto& opener = app_grants().global_scopes.at("opener").allow;
  std::vector<std::string> urls;
  for (const auto& e : opener) urls.push_back(e.pattern);
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(app_grants().global_scopes.at("fs").allow.empty());
  // The cloud patterns hang on the single http commands; a service-wide entry would widen every
  // one of them.
  EXPECT_FALSE(app_grants().global_scopes.count("http"));
}

TEST(GrantTable, HostServicesCountAsDesignedAndTheContextCarriesTheTable) {
  std::map<std::string, int> per_service;
  for (const auto& [key, grants] : app_grants().commands) ++per_service[service_of(key)];
  std::map<std::string, int> expected = {{"app", 8},   {"event", 4},   {"image", 5},
                                         {"menu", 22}, {"path", 8},    {"resources", 1},
                                         {"tray", 12}, {"webview", 4}, {"window", 28}};
  // Indexing yields 0 for a service that is absent, so a lost service shows up as a wrong count
  // instead of an exception.
  for (const auto& [service, n] : expected) EXPECT_EQ(per_service[service], n) << service;
  lrv::config::AppContext context = lrv::config::build_app_context({});
  // Compares addresses: the context must point to the one shared table, not to a copy.
  EXPECT_EQ(context.grants, &app_grants());
}
