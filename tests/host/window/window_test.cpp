// The real window under Xvfb on a probe page: the page reaches the host
// through the window's bridge, the page's policy holds, the window never
// leaves the packed origin, and local storage survives a new start; the
// window has its title and size, and no developer tools in a release build.
#include "host/window/window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/services/builtin_services.h"
#include "tests/host/temp_home.h"
#include "tests/support/packed_table.h"

using namespace lrv::host;

namespace {

// Reports each step as the command "probe" (answered with the port of a
// loopback server) and ends with "probe_done". The navigations and the new
// windows must all be refused, so the script lives on and the server sees nothing.
constexpr const char* probe_script = R"JS(
(async function () {
  const bridge = window.webkit.messageHandlers.lrv;
  const call = (name, args) => bridge.postMessage(JSON.stringify({ name, args })).then((t) => JSON.parse(t));
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));

  const stored = localStorage.getItem('probe');
  localStorage.setItem('probe', 'kept');
  let evalRefused = false;
  try {
    eval('1');
  } catch (e) {
    evalRefused = true;
  }
  const inline = document.createElement('script');
  inline.textContent = 'window.inlineRan = true;';
  document.head.appendChild(inline);
  const version = await call('plugin:app|version', {});
  const reply = await call('probe', { stored, evalRefused, inlineRan: window.inlineRan === true, version });
  const elsewhere = 'http://127.0.0.1:' + reply.value;

  location.href = 'file:///etc/hostname';
  await wait(700);
  location.href = elsewhere + '/navigated';
  await wait(700);
  const link = document.createElement('a');
  link.href = elsewhere + '/new-window';
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  window.open(elsewhere + '/popup');
  await wait(700);
  await call('probe_done', { href: location.href, violations });
})();
)JS";

const char* probe_page =
    "<!doctype html><html><head><script src=\"/probe.js\"></script></head>"
    "<body><div id=\"app\"></div></body></html>";

struct Round {
  std::vector<nlohmann::json> reports;
  int windows = -1;
  bool devtools = true;
  int server_hits = -1;
  nlohmann::json window;  // title and default size
};

gboolean close_windows(gpointer data) {
  auto* round = static_cast<Round*>(data);
  GList* tops = gtk_window_list_toplevels();
  round->windows = 0;
  for (GList* l = tops; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL) continue;
    ++round->windows;
    int width = 0, height = 0;
    gtk_window_get_default_size(w, &width, &height);
    const char* title = gtk_window_get_title(w);
    round->window = {{"title", title ? title : ""}, {"width", width}, {"height", height}};
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)); child && WEBKIT_IS_WEB_VIEW(child))
      round->devtools =
          webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(child)));
  }
  for (GList* l = tops; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(tops);
  return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer) {
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(tops);
  return G_SOURCE_REMOVE;
}

// One start of the window in a child process of its own; the parent reads
// what the page reported.
Round run_round(const lrv::testing::PackedTable& table, const std::string& home) {
  std::string out = home + "/round.json";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    httplib::Server elsewhere;
    std::atomic<int> hits{0};
    elsewhere.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("<p>elsewhere</p>", "text/html");
    });
    int port = elsewhere.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { elsewhere.listen_after_bind(); });
    Round round;
    std::mutex m;
    HostBuilder builder;
    builder.handler = [&](CommandCall call) {
      if (call.name != "probe" && call.name != "probe_done") return false;
      {
        std::lock_guard lock(m);
        round.reports.push_back(call.args);
      }
      if (call.name == "probe_done") g_idle_add(close_windows, &round);
      call.respond(success(port));
      return true;
    };
    lrv::config::AppContext context = lrv::config::build_app_context(table.files());
    CallQueue queue(build_bridge(std::move(builder), context),
                    [](std::string_view) { return Lane::command; });
    g_timeout_add_seconds(60, give_up, nullptr);
    int code = run_window(queue, context, "");
    elsewhere.stop();
    serving.join();
    nlohmann::json result = {{"reports", round.reports},
                             {"windows", round.windows},
                             {"devtools", round.devtools},
                             {"hits", hits.load()},
                             {"window", round.window}};
    std::ofstream(out) << result.dump();
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out);
  nlohmann::json result = nlohmann::json::parse(in, nullptr, false);
  Round round;
  if (!result.is_object()) return round;
  for (const auto& r : result["reports"]) round.reports.push_back(r);
  round.windows = result["windows"].get<int>();
  round.devtools = result["devtools"].get<bool>();
  round.server_hits = result["hits"].get<int>();
  round.window = result["window"];
  return round;
}

}  // namespace

TEST(Window, StaysOnThePackedPageUnderItsPolicyAndKeepsLocalStorage) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  lrv::testing::TempHome home;
  lrv::testing::PackedTable table({{"/index.html", probe_page}, {"/probe.js", probe_script}});

  for (int start = 1; start <= 2; ++start) {
    Round round = run_round(table, home.root());
    ASSERT_EQ(round.reports.size(), 2u) << "start " << start << ": the probe page did not finish";
    const nlohmann::json& first = round.reports[0];
    EXPECT_EQ(first["version"], (nlohmann::json{{"ok", true}, {"value", "0.2.6"}}));
    EXPECT_EQ(first["stored"], start == 1 ? nlohmann::json(nullptr) : nlohmann::json("kept")) << start;
    EXPECT_TRUE(first["evalRefused"].get<bool>());
    EXPECT_FALSE(first["inlineRan"].get<bool>());
    const nlohmann::json& done = round.reports[1];
    EXPECT_EQ(done["href"], "lrv://localhost/index.html");
    EXPECT_NE(done["violations"].dump().find("script-src"), std::string::npos) << done.dump();
    EXPECT_EQ(round.windows, 1);
    EXPECT_EQ(round.server_hits, 0);
    EXPECT_EQ(round.window, (nlohmann::json{{"title", "Lorvane Studio"}, {"width", 1440}, {"height", 900}}));
#ifdef NDEBUG
    EXPECT_FALSE(round.devtools);
#endif
  }
}
