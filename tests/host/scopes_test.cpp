/*
 * Checks which URLs and file paths a scope set admits. The URL tests start with parsing, go on to
 * the cloud endpoint, then match both against patterns whose $CLOUD_HOST is filled from that
 * endpoint. The path tests build real folders and links in a temporary home and ask admit_path
 * about them, since a path is judged by where its links lead and not by its text. The environment
 * variable and the user-dirs file are shared state that the tests set up before asking.
 */
#include "host/scopes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "config/grants.h"
#include "host/cloud_endpoint.h"
#include "host/url_parts.h"
#include "temp_home.h"

using namespace lrv::host;
using lrv::config::ScopeEntry;
using lrv::config::ScopeSet;
using lrv::testing::TempHome;

namespace {

ScopeSet urls(std::vector<std::string> patterns) {
  ScopeSet s;
  for (auto& p : patterns) s.allow.push_back({ScopeEntry::Kind::url, std::move(p)});
  return s;
}

ScopeSet paths(std::vector<std::string> patterns) {
  ScopeSet s;
  for (auto& p : patterns) s.allow.push_back({ScopeEntry::Kind::path, std::move(p)});
  return s;
}

// The placeholder gets its value at match time from the endpoint passed to url_allowed, so this
// one constant serves both the production and the loopback tests.
const ScopeSet cloud_scope = urls({"https://$CLOUD_HOST/*", "https://*.$CLOUD_HOST/*"});

}  // namespace

// Scheme and host come back in lower case, while the rest keeps path, query and fragment together
// as written.
TEST(UrlParts, ReadsSchemeHostPortAndRefusesWhatClientsReadDifferently) {
  auto u = parse_url("HTTPS://User:pw@Cloud.Example:8443/api?x#y");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_TRUE(u->has_userinfo);
  EXPECT_EQ(u->host, "cloud.example");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->rest, "/api?x#y");
  // No "//" follows the scheme, so there is no host and everything after the colon is the rest.
  auto m = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->has_authority);
  EXPECT_EQ(m->rest, "someone@example.com");
  EXPECT_EQ(parse_url("http://[::1]:8080/")->host, "[::1]");
  // Among the refused are a port above 65535, a port with a letter in it, an encoded dot in the
  // host and a control character. A backslash is refused because some clients read it as a slash:
  // for them the host in that case is "h", for others it is "evil".
  for (const char* bad :
       {"", "no-scheme", "1http://x/", "https://", "https://a b/", "https://h\\@evil/", "https://h:/x",
        "https://h:99999/", "https://h:12a/", "https://h%2e/", "https://h/\x01", "https://[zz]/"})
    EXPECT_FALSE(parse_url(bad)) << bad;
}

TEST(CloudEndpoint, TakesHttpsOrLoopbackHttpOnly) {
  CloudEndpoint prod = parse_cloud_endpoint(default_cloud_url);
  EXPECT_EQ(prod.base_url, "https://cloud.lorvane.studio/api/studio");
  EXPECT_EQ(prod.host, "cloud.lorvane.studio");
  EXPECT_EQ(prod.port, 443);
  // The trailing slash is dropped from the base URL, and the port is taken from the text; the
  // production URL above names none and gets 443, the default of https.
  CloudEndpoint local = parse_cloud_endpoint("http://127.0.0.1:5123/api/studio/");
  EXPECT_EQ(local.base_url, "http://127.0.0.1:5123/api/studio");
  EXPECT_EQ(local.scheme, "http");
  EXPECT_EQ(local.port, 5123);
  EXPECT_EQ(parse_cloud_endpoint("http://localhost:9/api/studio").host, "localhost");
  // Refused are plain http to a host that is not loopback, another scheme, user info, a query, a
  // missing scheme, and a name that merely begins with 127.0.0.1.
  for (const char* bad :
       {"http://cloud.lorvane.studio/api/studio", "http://10.0.0.1/api", "ftp://h/x", "https://u@h/api",
        "https://h/api?x=1", "cloud.lorvane.studio", "http://127.0.0.1.evil/x"})
    EXPECT_THROW(parse_cloud_endpoint(bad), std::invalid_argument) << bad;
}

TEST(CloudEndpoint, ComesFromTheEnvironmentWithTheProductionDefault) {
  // The environment belongs to the whole process, so the variable is cleared first, in case the
  // caller set it, and again at the end so that later tests see the default.
  unsetenv("LRV_CLOUD_URL");
  EXPECT_EQ(cloud_endpoint().base_url, std::string(default_cloud_url));
  setenv("LRV_CLOUD_URL", "http://127.0.0.1:4000/api/studio", 1);
  EXPECT_EQ(cloud_endpoint().base_url, "http://127.0.0.1:4000/api/studio");
  // An unusable value throws instead of quietly falling back to the production URL.
  setenv("LRV_CLOUD_URL", "http://example.com/api/studio", 1);
  EXPECT_THROW(cloud_endpoint(), std::invalid_argument);
  unsetenv("LRV_CLOUD_URL");
}

TEST(UrlScope, CloudPatternsAdmitHttpsOnTheHostAndItsSubdomainsOnly) {
  CloudEndpoint cloud = parse_cloud_endpoint(default_cloud_url);
  struct Case {
    const char* url;
    bool allowed;
  };
  // A subdomain needs a dot and a label before the cloud host: "evilcloud" lacks the dot and
  // ".cloud" the label. Port 443 may be spelled out, but another port is refused, as is user info
  // even on the right host. The cloud host appearing after "@", "?" or "#" does not count where
  // the real host is another one.
  for (Case c : {
           Case{"https://cloud.lorvane.studio/api/studio/backtests", true},
           Case{"https://CLOUD.lorvane.studio/api/studio/backtests", true},
           Case{"https://eu.cloud.lorvane.studio/api/studio/backtests", true},
           Case{"https://a.b.cloud.lorvane.studio/x", true},
           Case{"https://cloud.lorvane.studio", true},
           Case{"https://cloud.lorvane.studio:443/x", true},
           Case{"http://cloud.lorvane.studio/api/studio/backtests", false},
           Case{"https://cloud.lorvane.studio.evil.example/api", false},
           Case{"https://evilcloud.lorvane.studio/api", false},
           Case{"https://.cloud.lorvane.studio/api", false},
           Case{"https://lorvane.studio/api", false},
           Case{"https://cloud.lorvane.studio:8443/api", false},
           Case{"https://user@cloud.lorvane.studio/api", false},
           Case{"https://cloud.lorvane.studio@evil.example/api", false},
           Case{"https://evil.example/?https://cloud.lorvane.studio/", false},
           Case{"https://evil.example#@cloud.lorvane.studio/", false},
           Case{"https://cloud.lorvane.studio\\@evil.example/", false},
           Case{"wss://cloud.lorvane.studio/api", false},
           Case{"not a url", false},
       })
    EXPECT_EQ(url_allowed(cloud_scope, c.url, &cloud), c.allowed) << c.url;
  // Without an endpoint the placeholder has no value, so the cloud patterns admit nothing.
  EXPECT_FALSE(url_allowed(cloud_scope, "https://cloud.lorvane.studio/api", nullptr));
}

// The patterns say https, yet with a loopback endpoint its own http is admitted and https is not.
// The port must match too: a URL without one means 80, not 5123.
TEST(UrlScope, LoopbackCloudTakesItsSchemeAndPort) {
  CloudEndpoint local = parse_cloud_endpoint("http://127.0.0.1:5123/api/studio");
  EXPECT_TRUE(url_allowed(cloud_scope, "http://127.0.0.1:5123/api/studio/auth/me", &local));
  EXPECT_FALSE(url_allowed(cloud_scope, "https://127.0.0.1:5123/api/studio/auth/me", &local));
  EXPECT_FALSE(url_allowed(cloud_scope, "http://127.0.0.1:5124/api/studio/auth/me", &local));
  EXPECT_FALSE(url_allowed(cloud_scope, "http://127.0.0.1/api/studio/auth/me", &local));
}

TEST(UrlScope, SchemePatternsAndDenyLists) {
  ScopeSet opener = urls({"mailto:*", "tel:*", "http://*", "https://*"});
  for (const char* ok : {"mailto:a@b.c", "tel:+123", "http://example.com/x", "HTTPS://example.com"})
    EXPECT_TRUE(url_allowed(opener, ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
                          "http:example.com", "lrv://localhost/", "smb://host/share"})
    EXPECT_FALSE(url_allowed(opener, bad)) << bad;
  // "tel:*" is now in both lists, and deny wins.
  opener.deny.push_back({ScopeEntry::Kind::url, "tel:*"});
  EXPECT_FALSE(url_allowed(opener, "tel:+123"));
  // A path entry never admits a URL.
  EXPECT_FALSE(url_allowed(paths({"$DOCUMENT/**"}), "https://example.com/"));
}

TEST(PathScope, NormalisesAndResolvesLinksBeforeMatching) {
  TempHome home;
  std::string docs = home.documents();
  std::filesystem::create_directories(docs + "/inside");
  std::filesystem::create_directories(home.root() + "/outside");
  TempHome::write(home.root() + "/outside/secret.txt", "x");
  std::filesystem::create_directory_symlink(home.root() + "/outside", docs + "/link-out");
  std::filesystem::create_directory_symlink(docs + "/inside", docs + "/link-in");
  // The target does not exist, but the link still leads outside, so a file created through it
  // would land there.
  std::filesystem::create_symlink(home.root() + "/outside/not-yet.txt", docs + "/dangling-out");
  // A relative target counts from the folder that holds the link, so this one leads back to the
  // inside folder.
  std::filesystem::create_symlink("../Documents/inside", docs + "/relative-in");
  // The two links point at each other and never reach a real file; resolving them must end in a
  // refusal, not run on.
  std::filesystem::create_symlink(docs + "/loop-b", docs + "/loop-a");
  std::filesystem::create_symlink(docs + "/loop-a", docs + "/loop-b");

  ScopeSet below = paths({"$DOCUMENT/**"});
  ScopeSet itself = paths({"$DOCUMENT"});
  struct Case {
    std::string path;
    bool below;
    bool itself;
  };
  // Doubled slashes and "." are tidied away, but ".." is refused even where it would stay inside,
  // as in inside/../file.txt. A sibling whose name merely starts with the folder's name is
  // outside, and relative and empty paths have no place at all. The length 4 keeps the NUL and the
  // "b" after it in the path.
  for (const Case& c : {
           Case{docs + "/file.txt", true, false},
           Case{docs + "/inside/deeper/new.txt", true, false},
           Case{docs + "//inside/./x.txt", true, false},
           Case{docs, false, true},
           Case{docs + "/", false, true},
           Case{docs + "/./", false, true},
           Case{docs + "/../x", false, false},
           Case{docs + "/inside/../file.txt", false, false},
           Case{docs + "/link-out/secret.txt", false, false},
           Case{docs + "/link-out", false, false},
           Case{docs + "/dangling-out", false, false},
           Case{docs + "/link-in/x.txt", true, false},
           Case{docs + "/relative-in/x.txt", true, false},
           Case{docs + "/loop-a/x", false, false},
           Case{docs + "extra/x.txt", false, false},
           Case{home.root() + "/Documents-other/x", false, false},
           Case{"Documents/x.txt", false, false},
           Case{"", false, false},
           Case{docs + std::string("/a\0b", 4), false, false},
           Case{home.desktop() + "/x.txt", false, false},
       }) {
    EXPECT_EQ(admit_path(below, c.path).has_value(), c.below) << c.path;
    EXPECT_EQ(admit_path(itself, c.path).has_value(), c.itself) << c.path;
  }
  auto in = resolve_scoped_path(docs + "/link-in/x.txt");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->resolved, docs + "/inside/x.txt");
  // For a path that is itself a link, entry names the link and resolved its target, so a caller
  // can tell the two apart.
  auto link = resolve_scoped_path(docs + "/link-in");
  EXPECT_EQ(link->entry, docs + "/link-in");
  EXPECT_EQ(link->resolved, docs + "/inside");
}

TEST(PathScope, FollowsTheUserDirsAndALinkedDocumentsFolder) {
  TempHome home;
  std::filesystem::create_directories(home.root() + "/data/Docs");
  TempHome::write(home.root() + "/.config/user-dirs.dirs",
                  "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  // $DOCUMENT now means Papers, itself a link to data/Docs. A file is admitted by either route
  // because both resolve to the same place, and the usual Documents folder no longer counts.
  std::filesystem::create_directory_symlink(home.root() + "/data/Docs", home.root() + "/Papers");
  ScopeSet below = paths({"$DOCUMENT/**"});
  EXPECT_TRUE(admit_path(below, home.root() + "/Papers/a.txt"));
  EXPECT_TRUE(admit_path(below, home.root() + "/data/Docs/a.txt"));
  EXPECT_FALSE(admit_path(below, home.documents() + "/a.txt"));
  // The user-dirs file says nothing about downloads, so the default folder holds. A $HOME pattern
  // admits nothing, even for a file directly in the home folder.
  EXPECT_TRUE(admit_path(paths({"$DOWNLOAD/**"}), home.downloads() + "/a.txt"));
  EXPECT_FALSE(admit_path(paths({"$HOME/**"}), home.root() + "/a.txt"));
}

TEST(PathScope, AFolderSwitchedOffAsTheHomeFolderFallsBackAndNeverAdmitsTheHome) {
  TempHome home;
  for (const char* entry : {"\"$HOME/\"", "\"$HOME\"", "\"$HOME/.\"", "\"/\""}) {
    SCOPED_TRACE(entry);
    TempHome::write(home.root() + "/.config/user-dirs.dirs",
                    std::string("XDG_DOCUMENTS_DIR=") + entry + "\n");
    ScopeSet documents = paths({"$DOCUMENT/**"});
    EXPECT_TRUE(admit_path(documents, home.documents() + "/a.txt"));
    EXPECT_FALSE(admit_path(documents, home.root() + "/.bashrc"));
    EXPECT_FALSE(admit_path(documents, home.root() + "/.ssh/id_ed25519"));
  }
}
