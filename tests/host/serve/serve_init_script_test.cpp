/*
 * Checks over real HTTP that serve mode puts a script tag for /lrv-init.js ahead of the page's own
 * module script, and that this path answers the services' scripts joined in registration order. A
 * packed table supplies the page files and a bridge supplies the services; a second thread runs
 * the server while the test thread sends the requests.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "host/serve/serve_mode.h"
#include "tests/support/packed_table.h"

using namespace lrv::host;

TEST(ServeInitScript, ThePageDocumentLoadsTheServicesScriptsFirst) {
  lrv::testing::PackedTable table{
      {{"/index.html",
        "<!doctype html><html><head><script type=\"module\" src=\"/assets/a.js\"></script>"
        "</head><body></body></html>"},
       {"/assets/a.js", "console.log(1)"}}};
  lrv::config::AppContext context{};
  context.page_files = table.files();
  Bridge b;
  register_service(b.services, {"one", nullptr, "window.one = 1;\n"});
  // A service with an empty script adds nothing, not even a blank line: the expected text goes
  // straight from one to three.
  register_service(b.services, {"two", nullptr, {}});
  register_service(b.services, {"three", nullptr, "window.three = 3;\n"});
  CallQueue queue(std::move(b), [](std::string_view) { return Lane::command; });
  ServeMode serve(queue, context, 0);
  std::thread t([&] { serve.listen(); });
  httplib::Client client("127.0.0.1", serve.port());

  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body,
            "<!doctype html><html><head><script src=\"/lrv-init.js\"></script><script type=\"module\" "
            "src=\"/assets/a.js\"></script></head><body></body></html>");
  auto script = client.Get("/lrv-init.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->body, "window.one = 1;\nwindow.three = 3;\n");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  auto module = client.Get("/assets/a.js");
  EXPECT_EQ(module->body, "console.log(1)");
  serve.stop();
  t.join();
}
