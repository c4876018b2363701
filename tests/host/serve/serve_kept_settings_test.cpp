#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "host/serve/serve_mode.h"
#include "tests/support/packed_table.h"
#include "tests/support/temp_folder.h"

using namespace lrv::host;

namespace {

// One run of serve mode on any free port, keeping the page's settings in `settings_file`.
struct ServeRun {
  ServeRun(CallQueue& queue, const lrv::config::AppContext& context, const std::string& settings_file)
      : serve(queue, context, 0, settings_file), thread([this] { serve.listen(); }) {}
  ~ServeRun() {
    serve.stop();
    thread.join();
  }
  httplib::Client client() const { return httplib::Client("127.0.0.1", serve.port()); }

  ServeMode serve;
  std::thread thread;
};

const char* const kept_values[] = {"/home/u/.mt5/drive_c/Program Files/MT5/terminal64.exe", "51234567",
                                   "Trend\\\\TrendRider.ex5", "/home/u/Documents/DukascopyData"};

const char* const restart_words = "The program was restarted: open the page from the address it printed.";
const char* const tokenless_words = "Open the page from the address the program printed.";

}  // namespace

// What the user keeps goes out only to a call with the run's token: no page file holds it, on any
// path, and a page opened from an earlier run's address is told to open the printed one, without a
// restart claimed for a page that carries no token at all.
TEST(ServeKeptSettings, OnlyATokenedCallOfTheNextRunGetsTheKeptSettingsBack) {
  lrv::testing::TempFolder folder;
  const std::string file = folder / "page-settings.json";
  lrv::testing::PackedTable table{
      {{"/index.html", "<html><head></head><body></body></html>"}, {"/assets/a.js", "console.log(1)"}}};
  lrv::config::AppContext context{};
  context.page_files = table.files();
  Bridge bridge;
  register_service(bridge.services, {"one", nullptr, "window.one = 1;\n"});
  CallQueue queue(std::move(bridge), [](std::string_view) { return Lane::command; });
  const nlohmann::json settings = {{"lrv.tester.terminal", kept_values[0]},
                                   {"lrv.tester.account", kept_values[1]},
                                   {"lrv.tester.expert", "Trend\\TrendRider.ex5"},
                                   {"lrv.duka.dir", kept_values[3]}};

  auto first = std::make_unique<ServeRun>(queue, context, file);
  const std::string old_token = first->serve.token();
  auto kept = first->client().Post("/page-settings", {{"X-Lrv-Token", old_token}}, settings.dump(),
                                   "application/json");
  ASSERT_TRUE(kept);
  ASSERT_EQ(nlohmann::json::parse(kept->body)["ok"], true) << kept->body;
  // The next run listens elsewhere: bound while the first still holds its port.
  ServeRun next(queue, context, file);
  ASSERT_NE(next.serve.port(), first->serve.port());
  first.reset();

  httplib::Client client = next.client();
  for (const char* path : {"/", "/index.html", "/lrv-init.js", "/lrv-init.js?x=1", "/page-settings",
                           "/page-settings/kept", "/assets/a.js", "/assets/none.js", "/nothing"}) {
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"X-Lrv-Token", old_token}}}) {
      auto page = client.Get(path, headers);
      ASSERT_TRUE(page) << path;
      EXPECT_EQ(page->status, 200) << path;
      for (const char* value : kept_values)
        EXPECT_EQ(page->body.find(value), std::string::npos) << path << " holds " << value;
      EXPECT_EQ(page->body.find("lrv.tester"), std::string::npos) << path;
    }
  }
  EXPECT_EQ(client.Get("/lrv-init.js")->body, "window.one = 1;\n");

  for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{"X-Lrv-Token", old_token}}}) {
    auto refused = client.Post("/page-settings/kept", headers, "", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, headers.empty() ? tokenless_words : restart_words);
  }
  auto taken =
      client.Post("/page-settings/kept", {{"X-Lrv-Token", next.serve.token()}}, "", "application/json");
  ASSERT_TRUE(taken);
  EXPECT_EQ(nlohmann::json::parse(taken->body), (nlohmann::json{{"ok", true}, {"value", settings}}));
}

// The run that kept the settings, and a run that keeps none, have nothing to bring back.
TEST(ServeKeptSettings, TheRunThatKeptThemAndARunWithoutAFileBringNothingBack) {
  lrv::testing::TempFolder folder;
  const std::string file = folder / "page-settings.json";
  lrv::testing::PackedTable table{{{"/index.html", "<html><head></head><body></body></html>"}}};
  lrv::config::AppContext context{};
  context.page_files = table.files();
  CallQueue queue(Bridge{}, [](std::string_view) { return Lane::command; });
  for (const std::string& settings_file : {file, std::string()}) {
    ServeRun run(queue, context, settings_file);
    httplib::Headers token = {{"X-Lrv-Token", run.serve.token()}};
    httplib::Client client = run.client();
    if (!settings_file.empty()) {
      ASSERT_TRUE(client.Post("/page-settings", token, R"({"lrv.theme":"light"})", "application/json"));
    }
    auto taken = client.Post("/page-settings/kept", token, "", "application/json");
    ASSERT_TRUE(taken);
    EXPECT_EQ(nlohmann::json::parse(taken->body), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  }
}
