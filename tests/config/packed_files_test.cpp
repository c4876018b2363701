#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "../support/packed_table.h"
#include "tests/support/scoped_env.h"

using lrv::config::resolve_page_request;
using lrv::testing::PackedTable;

namespace {

const std::string index_doc = "<!doctype html><div id=app></div>";

PackedTable page() {
  return PackedTable({{"/index.html", index_doc},
                      {"/assets/index-abc.js", "console.log(1)"},
                      {"/assets/index-abc.css", "body{}"},
                      {"/about.html", "about"},
                      {"/docs/index.html", "docs"},
                      {"/logo.svg", "<svg/>"}});
}

}  // namespace

TEST(PackedFiles, ResolvesRequestsWithTheirFallbacks) {
  PackedTable table = page();
  struct Case {
    const char* request;
    const char* key;
  };
  for (Case c : {
           Case{"/", "/index.html"}, Case{"", "/index.html"}, Case{"/index.html", "/index.html"},
           Case{"/index", "/index.html"},                                     // ".html" added
           Case{"/about", "/about.html"}, Case{"/docs", "/docs/index.html"},  // "/index.html" added
           Case{"/docs/", "/docs/index.html"},                                // one trailing "/" removed
           Case{"/assets/", "/index.html"},                                   // last fallback
           Case{"/assets/missing-123.js", "/index.html"},  // unknown asset: the entry document
           Case{"/index%2Ehtml", "/index.html"},           // percent-decoded
           Case{"/INDEX.HTML", "/index.html"},             // case differs: not found, falls back
           Case{"/assets/index-abc.js", "/assets/index-abc.js"},
           Case{"assets\\index-abc.css", "/assets/index-abc.css"},  // separators become "/"
           Case{"/%ff%fe", "/index.html"},                          // invalid UTF-8 replaced
       }) {
    auto got = resolve_page_request(table.files(), c.request);
    ASSERT_TRUE(got) << c.request;
    EXPECT_EQ(got->key, c.key) << c.request;
  }
}

TEST(PackedFiles, EachFallbackIsLoggedAtDebugLevel) {
  PackedTable table = page();
  lrv::testing::ScopedEnv debug("LRV_LOG", "debug");
  ::testing::internal::CaptureStderr();
  resolve_page_request(table.files(), "/docs");
  resolve_page_request(table.files(), "/logo.svg");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lrv: page file /docs not found, trying /docs.html\n"
            "lrv: page file /docs.html not found, trying /docs/index.html\n");

  lrv::testing::ScopedEnv quiet("LRV_LOG", std::nullopt);
  ::testing::internal::CaptureStderr();
  resolve_page_request(table.files(), "/docs");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PackedFiles, UnpacksExactlyTheBuiltBytes) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);
  PackedTable table({{"/index.html", index_doc}, {"/assets/big.js", big}});
  auto got = resolve_page_request(table.files(), "/assets/big.js");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, big);
  EXPECT_EQ(resolve_page_request(table.files(), "/")->bytes, index_doc);
}

TEST(PackedFiles, UndecodableStreamCountsAsMissing) {
  PackedTable table = page();
  table.add("/broken.js", "\x1b\xff\xff\xff not brotli");
  std::string truncated = PackedTable::compress(std::string(5000, 'x'));
  table.add("/cut.js", truncated.substr(0, truncated.size() / 2));
  EXPECT_FALSE(lrv::config::packed_get(table.files(), "/broken.js"));
  EXPECT_EQ(resolve_page_request(table.files(), "/broken.js")->key, "/index.html");
  EXPECT_EQ(resolve_page_request(table.files(), "/cut.js")->key, "/index.html");
}

TEST(PackedFiles, NothingWithoutAnEntryDocument) {
  PackedTable table(std::map<std::string, std::string>{{"/a.js", "x"}});
  EXPECT_FALSE(resolve_page_request(table.files(), "/b.js"));
}

TEST(PackedFiles, ContentTypesByExtension) {
  using lrv::config::content_type_for;
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/a.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/f.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/assets/f.woff"), "font/woff");
  EXPECT_EQ(content_type_for("/logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

// Each file is unpacked once: every later read, from any thread and through any copy of the table,
// is served from the same kept bytes.
TEST(PackedFiles, EachFileIsUnpackedOnceAndServedFromMemory) {
  std::string big(300000, 'q');
  PackedTable table({{"/index.html", index_doc}, {"/assets/big.js", big}});
  lrv::config::PackedFiles files = table.files();
  std::vector<const char*> seen(8, nullptr);
  {
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      readers.emplace_back([&, i] {
        auto view = lrv::config::packed_view(files, "/assets/big.js");
        if (view && *view == big) seen[i] = view->data();
      });
    }
  }
  ASSERT_NE(seen[0], nullptr);
  for (const char* data : seen) EXPECT_EQ(data, seen[0]);
  lrv::config::PackedFiles copy = files;
  EXPECT_EQ(lrv::config::packed_view(copy, "/assets/big.js")->data(), seen[0]);
  EXPECT_EQ(resolve_page_request(copy, "/assets/big.js")->bytes, big);
  EXPECT_FALSE(lrv::config::packed_view(files, "/absent.js"));
}
