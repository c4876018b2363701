/*
 * Tests the permission check for page calls and the bridge that applies it. The first tests give
 * check_grants a command name and a calling context, then look at the verdict, the error text and
 * the joined scope patterns. The Bridge tests go through bridge_call, where a refused name ends
 * with the check's error and a granted one goes on to its service or, for a plain command, to the
 * handler.
 */
#include "host/grants_check.h"

#include <gtest/gtest.h>

#include "host/bridge.h"

using namespace lrv::host;
using lrv::config::app_grants;

namespace {

CallContext remote() {
  CallContext ctx;
  ctx.local_page = false;
  return ctx;
}

CallContext window(std::string label) {
  CallContext ctx;
  ctx.window = std::move(label);
  return ctx;
}

std::vector<std::string> patterns(const lrv::config::ScopeSet& s) {
  std::vector<std::string> out;
  for (const auto& e : s.allow) out.push_back(e.pattern);
  return out;
}

}  // namespace

TEST(GrantCheck, RefusesWhatNoGrantAdmitsWithTheFullName) {
  struct Case {
    const char* name;
    CallContext ctx;
    bool allowed;
  };
  // An empty context stands for the default caller, which the grants for main admit. Labels must
  // fit in full, so main2 fails, and service names are case-sensitive. no_such_command passes with
  // no table entry because app commands are not checked there, while a remote page is refused even
  // run_backtest.
  for (const Case& c : {
           Case{"plugin:fs|copy_file", {}, false},
           Case{"plugin:fs|read_text_file", {}, true},
           Case{"plugin:fs|read_text_file", remote(), false},
           Case{"plugin:fs|read_text_file", window("settings"), false},
           Case{"plugin:fs|read_text_file", window("main2"), false},
           Case{"plugin:nosuch|op", {}, false},
           Case{"plugin:fs", {}, false},
           Case{"plugin:", {}, false},
           Case{"plugin:FS|read_text_file", {}, false},
           Case{"run_backtest", {}, true},
           Case{"run_backtest", remote(), false},
           Case{"no_such_command", {}, true},
           Case{"plugin:credentials|get", {}, true},
           Case{"plugin:credentials|get", remote(), false},
           Case{"plugin:menu|new", {}, true},
           Case{"plugin:updater|download_and_install", {}, true},
           Case{"plugin:updater|download_and_install", remote(), false},
           // The page collects channel events without a grant; nothing else of "channel" passes.
           Case{"plugin:channel|take", {}, true},
           Case{"plugin:channel|push", {}, false},
       }) {
    GrantCheck check = check_grants(app_grants(), c.name, c.ctx);
    EXPECT_EQ(check.allowed, c.allowed) << c.name;
    if (!c.allowed) {
      EXPECT_EQ(check.error, "Command " + std::string(c.name) + " not allowed by ACL");
    }
  }
}

// The comparisons also fix the order: patterns of the command's own grants come first, then those
// of the whole service. For open_path that is two $DOCUMENT patterns, then the four URL patterns
// of opener.
TEST(GrantCheck, JoinsTheCommandScopesWithTheServiceScope) {
  EXPECT_EQ(patterns(check_grants(app_grants(), "plugin:fs|read_text_file", {}).scope),
            (std::vector<std::string>{"$DOCUMENT/**", "$DESKTOP/**", "$DOWNLOAD/**"}));
  EXPECT_EQ(patterns(check_grants(app_grants(), "plugin:fs|mkdir", {}).scope),
            (std::vector<std::string>{"$DOCUMENT", "$DOCUMENT/**"}));
  EXPECT_EQ(patterns(check_grants(app_grants(), "plugin:opener|open_url", {}).scope),
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(
      patterns(check_grants(app_grants(), "plugin:opener|open_path", {}).scope),
      (std::vector<std::string>{"$DOCUMENT", "$DOCUMENT/**", "mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(check_grants(app_grants(), "plugin:fs|read_dir", {}).scope.allow.empty());
  EXPECT_TRUE(check_grants(app_grants(), "run_backtest", {}).scope.allow.empty());
}

TEST(GrantCheck, DeniedKeysAndCheckedAppCommands) {
  // A copy, so that the edits below do not reach the table app_grants shares with the other tests.
  lrv::config::Grants g = app_grants();
  // The command keeps its grants, but a denial whose label pattern m* fits main wins over them.
  // Scope number 0 means that no scope is attached.
  g.denied["plugin:fs|exists"].push_back({{"m*"}, {}, 0});
  EXPECT_FALSE(check_grants(g, "plugin:fs|exists", {}).allowed);
  // With checking on, a plain command needs its own entry: run_backtest is refused until the grant
  // for main is added.
  g.app_commands_checked = true;
  EXPECT_FALSE(check_grants(g, "run_backtest", {}).allowed);
  g.commands["run_backtest"].push_back({{"main"}, {}, 0});
  EXPECT_TRUE(check_grants(g, "run_backtest", {}).allowed);
}

TEST(GrantCheck, LabelsMatchAsGlobs) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // A star takes a run of characters that may be empty, a question mark takes exactly one, and the
  // pattern must cover the whole label. In a*b*c against axxbyyc the stars take xx and yy; axxbyy
  // fails because nothing is left for the final c.
  for (Case c : {Case{"main", "main", true}, Case{"main", "mains", false}, Case{"m*", "main", true},
                 Case{"*", "", true}, Case{"m?in", "main", true}, Case{"m?in", "mn", false},
                 Case{"*-view", "main-view", true}, Case{"*-view", "main-viewer", false},
                 Case{"a*b*c", "axxbyyc", true}, Case{"a*b*c", "axxbyy", false}, Case{"", "main", false}})
    EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " ~ " << c.label;
}

TEST(Bridge, GrantedCommandsWithoutAServiceAreNotSupported) {
  Bridge b;
  for (const char* name : {"plugin:menu|new", "plugin:webview|internal_toggle_devtools", "plugin:event|emit",
                           "plugin:tray|new", "plugin:window|title", "plugin:image|from_path"}) {
    Answer a = bridge_call(b, name, {{"path", "/etc/passwd"}}, {});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Command " + std::string(name) + " is not supported by this host");
  }
  // This name has no service either, yet it gets the ACL error, so the grant check must come
  // before the service lookup.
  Answer a = bridge_call(b, "plugin:nosuch|op", {}, {});
  EXPECT_EQ(a.error, "Command plugin:nosuch|op not allowed by ACL");
}

TEST(Bridge, ARefusedCallNeverReachesItsServiceOrTheHandler) {
  int service_calls = 0, handler_calls = 0;
  Bridge b;
  register_service(b.services, {"fs",
                                [&](std::string_view, const nlohmann::json&, const CallContext&) {
                                  ++service_calls;
                                  return success(true);
                                },
                                {}});
  b.handler = [&](CommandCall call) {
    ++handler_calls;
    call.respond(success("ran"));
    return true;
  };
  EXPECT_EQ(bridge_call(b, "plugin:fs|copy_file", {}, {}).error,
            "Command plugin:fs|copy_file not allowed by ACL");
  EXPECT_EQ(bridge_call(b, "plugin:fs|exists", {}, remote()).error,
            "Command plugin:fs|exists not allowed by ACL");
  EXPECT_EQ(bridge_call(b, "run_backtest", {}, remote()).error, "Command run_backtest not allowed by ACL");
  EXPECT_EQ(service_calls, 0);
  EXPECT_EQ(handler_calls, 0);
  EXPECT_EQ(bridge_call(b, "run_backtest", {}, {}).value, "ran");
  EXPECT_TRUE(bridge_call(b, "plugin:fs|exists", {}, {}).ok);
  EXPECT_EQ(service_calls, 1);
  EXPECT_EQ(handler_calls, 1);
}
