// Where the updater asks and which key it trusts, from the compiled settings
// and LRV_UPDATE_URL / LRV_UPDATE_PUBKEY.
#include "host/update/update_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace lrv::host;

namespace {

// The key is a plain word rather than key data, so comparing strings is enough to tell which key
// was picked.
const lrv::config::UpdaterSettings compiled{
    {"https://updates.example/api/studio/updates/{{target}}/{{arch}}/{{current_version}}"}, "COMPILED"};

}  // namespace

TEST(UpdateSource, TheTestKeyCountsOnlyWithALoopbackAddress) {
  struct Case {
    const char* url;
    const char* pubkey;
    std::string endpoint;
    std::string key;
    bool loopback;
  };
  for (const Case& c : {
           // A null and an empty string both mean not set, for the address as for the key.
           Case{nullptr, nullptr, compiled.endpoints[0], "COMPILED", false},
           Case{"", "TEST", compiled.endpoints[0], "COMPILED", false},
           Case{nullptr, "TEST", compiled.endpoints[0], "COMPILED", false},
           Case{"https://mirror.example/u/{{target}}", "TEST", "https://mirror.example/u/{{target}}",
                "COMPILED", false},
           Case{"http://127.0.0.1:9/u/{{target}}/{{arch}}/{{current_version}}", "TEST",
                "http://127.0.0.1:9/u/{{target}}/{{arch}}/{{current_version}}", "TEST", true},
           Case{"http://localhost:9/u", "TEST", "http://localhost:9/u", "TEST", true},
           Case{"https://127.0.0.1:9/u", "TEST", "https://127.0.0.1:9/u", "TEST", true},
           Case{"http://127.0.0.1:9/u", "", "http://127.0.0.1:9/u", "COMPILED", true},
           Case{"http://[::1]:9/u", nullptr, "http://[::1]:9/u", "COMPILED", true},
       }) {
    UpdateSource s = resolve_update_source(compiled, c.url, c.pubkey);
    EXPECT_EQ(s.endpoint, c.endpoint) << (c.url ? c.url : "(none)");
    EXPECT_EQ(s.pubkey, c.key) << (c.url ? c.url : "(none)");
    EXPECT_EQ(s.loopback, c.loopback) << (c.url ? c.url : "(none)");
  }
}

TEST(UpdateSource, RefusesAddressesThatAreNotHttpsOrLoopbackHttp) {
  for (const char* url : {"http://updates.example/u", "http://127.0.0.1.example/u", "ftp://127.0.0.1/u",
                          "https://user@updates.example/u", "updates.example/u", "file:///tmp/u"}) {
    EXPECT_THROW(resolve_update_source(compiled, url, nullptr), std::invalid_argument) << url;
  }
  // With neither a compiled endpoint nor an override there is nothing to ask, and that throws
  // rather than giving an empty address.
  EXPECT_THROW(resolve_update_source({{}, "COMPILED"}, nullptr, nullptr), std::invalid_argument);
}

// Placeholders are replaced wherever they stand and in whatever order, in the query too. The
// expected linux and x86_64 are literals, so they hold for a build for that platform.
TEST(UpdateSource, FillsThePlaceholders) {
  EXPECT_EQ(update_check_url(compiled.endpoints[0], "0.2.6"),
            "https://updates.example/api/studio/updates/linux/x86_64/0.2.6");
  EXPECT_EQ(update_check_url("http://127.0.0.1:9/{{arch}}?v={{current_version}}&t={{target}}", "1.0.0"),
            "http://127.0.0.1:9/x86_64?v=1.0.0&t=linux");
}

TEST(UpdateSource, PlainHttpPackagesOnlyForALoopbackUpdateAddress) {
  UpdateSource real{compiled.endpoints[0], "COMPILED", false};
  UpdateSource test{"http://127.0.0.1:9/u", "TEST", true};
  struct Case {
    const UpdateSource* source;
    const char* url;
    bool allowed;
  };
  for (const Case& c : {
           Case{&real, "https://cdn.example/lorvane-studio", true},
           Case{&real, "http://cdn.example/lorvane-studio", false},
           Case{&real, "http://127.0.0.1:9/pkg", false},
           Case{&real, "ftp://cdn.example/lorvane-studio", false},
           Case{&real, "https://user:pw@cdn.example/p", false},
           Case{&real, "not a url", false},
           Case{&test, "http://127.0.0.1:9/pkg", true},
           Case{&test, "https://cdn.example/lorvane-studio", true},
           Case{&test, "file:///tmp/pkg", false},
       }) {
    EXPECT_EQ(package_url_allowed(*c.source, c.url), c.allowed)
        << c.url << (c.source->loopback ? " (test)" : "");
  }
}
