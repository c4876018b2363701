/*
 * Checks which commands the host grants to a page and which it refuses, using the fs, http and
 * opener services together on one bridge. The fixture prepares a temporary home with files inside
 * and outside the permitted folders, and a call helper sends commands with a chosen context. One
 * test walks a table of commands and exact refusal texts, another changes the caller's context,
 * and a third plants symbolic links that lead out of Documents. After the calls the tests look at
 * the disk and the list of opened targets, because an error answer alone does not show that
 * nothing happened.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/bridge.h"
#include "host/cloud_endpoint.h"
#include "host/net/http_service.h"
#include "host/services/fs_service.h"
#include "host/window/opener_service.h"
#include "tests/host/temp_home.h"

using namespace lrv::host;
using lrv::testing::TempHome;

namespace {

// A bridge with the real services; the opener records what it would hand
// to the system instead of starting a program.
class GrantEdgeCases : public ::testing::Test {
 protected:
  // Registers the services before a test body runs. The opener callback returns an empty string,
  // which stands for success; a non-empty string would be the error text.
  void SetUp() override {
    register_service(bridge_.services, make_opener_service([this](const std::string& target) {
                       opened_.push_back(target);
                       return std::string();
                     }));
    register_service(bridge_.services, make_fs_service());
    // The scope of the http service is derived from the default cloud URL, so the hosts in the
    // table below depend on that constant.
    register_service(bridge_.services, make_http_service(parse_cloud_endpoint(default_cloud_url),
                                                         std::make_shared<ResourceTable>()));
    // Takes commands that belong to the program and not to a plugin. Returning false says the
    // command was not handled; only run_backtest is answered.
    bridge_.handler = [](CommandCall call) {
      if (call.name != "run_backtest") return false;
      call.respond(success("started"));
      return true;
    };
    // The contents name their folder, so a later read can tell that this file is still the
    // original one.
    TempHome::write(home_.downloads() + "/p.json", "{\"from\":\"downloads\"}");
    TempHome::write(home_.desktop() + "/p.json", "{\"from\":\"desktop\"}");
    std::filesystem::create_directories(home_.root() + "/elsewhere");
    // Lies in the home but outside Documents, Downloads and Desktop. It is the target that
    // traversal and links try to reach.
    TempHome::write(home_.root() + "/elsewhere/x.txt", "outside");
  }

  // Without a context argument the call runs with a default CallContext, the one under which the
  // table's granted rows succeed.
  Answer call(const std::string& name, nlohmann::json args, CallContext ctx = {}) {
    return bridge_call(bridge_, name, args, ctx);
  }

  // Declared before the bridge, so the home is built first and removed last.
  TempHome home_;
  Bridge bridge_;
  std::vector<std::string> opened_;
};

// One row of the table. The text in what only labels a failure, while name is the full command as
// the page would send it.
struct Expect {
  const char* what;
  std::string name;
  nlohmann::json args;
  bool ok;
  std::string error;  // exact text when not ok
};

}  // namespace

TEST_F(GrantEdgeCases, TableOfTheDesignedCases) {
  const std::string docs = home_.documents(), desk = home_.desktop(), down = home_.downloads();
  const std::string outside = home_.root() + "/elsewhere/x.txt";
  // The rows run in order on the same home and bridge, so their effects add up. "write right
  // inside Documents" creates CLAUDE.md, and the later read_file row is refused although that file
  // then exists. Downloads and Desktop can be read but not written or removed. The host
  // "cloud.lorvane.studio.example" shows that comparing only the beginning of the host name would
  // not be enough.
  std::vector<Expect> cases = {
      {"copy_file is refused by the ACL",
       "plugin:fs|copy_file",
       {{"fromPath", docs + "/a"}, {"toPath", docs + "/b"}},
       false,
       "Command plugin:fs|copy_file not allowed by ACL"},
      {"http to the cloud host",
       "plugin:http|fetch",
       {{"method", "GET"},
        {"url", "http://cloud.lorvane.studio/api/studio/backtests"},
        {"headers", nlohmann::json::object()}},
       false,
       "url not allowed on the configured scope: http://cloud.lorvane.studio/api/studio/backtests"},
      {"https to the cloud host",
       "plugin:http|fetch",
       {{"method", "GET"},
        {"url", "https://cloud.lorvane.studio/api/studio/backtests"},
        {"headers", nlohmann::json::object()}},
       true,
       ""},
      {"https to a subdomain",
       "plugin:http|fetch",
       {{"method", "GET"},
        {"url", "https://eu.cloud.lorvane.studio/api/studio/backtests"},
        {"headers", nlohmann::json::object()}},
       true,
       ""},
      {"a host that only begins with the cloud host",
       "plugin:http|fetch",
       {{"method", "GET"}, {"url", "https://cloud.lorvane.studio.example/api/studio/backtests"}},
       false,
       "url not allowed on the configured scope: https://cloud.lorvane.studio.example/api/studio/backtests"},
      {"read in Downloads", "plugin:fs|read_text_file", {{"path", down + "/p.json"}}, true, ""},
      {"read on the Desktop", "plugin:fs|read_text_file", {{"path", desk + "/p.json"}}, true, ""},
      {"write in Downloads",
       "plugin:fs|write_text_file",
       {{"path", down + "/p.json"}, {"data", "x"}},
       false,
       "forbidden path: " + down + "/p.json"},
      {"write on the Desktop",
       "plugin:fs|write_text_file",
       {{"path", desk + "/p.json"}, {"data", "x"}},
       false,
       "forbidden path: " + desk + "/p.json"},
      {"remove in Downloads",
       "plugin:fs|remove",
       {{"path", down + "/p.json"}},
       false,
       "forbidden path: " + down + "/p.json"},
      {"remove on the Desktop",
       "plugin:fs|remove",
       {{"path", desk + "/p.json"}},
       false,
       "forbidden path: " + desk + "/p.json"},
      {"mkdir on Documents itself",
       "plugin:fs|mkdir",
       {{"path", docs}, {"options", {{"recursive", true}}}},
       true,
       ""},
      {"write right inside Documents",
       "plugin:fs|write_text_file",
       {{"path", docs + "/CLAUDE.md"}, {"data", "hi"}},
       true,
       ""},
      {"exists outside Documents",
       "plugin:fs|exists",
       {{"path", outside}},
       false,
       "forbidden path: " + outside},
      {"exists on Documents itself", "plugin:fs|exists", {{"path", docs}}, false, "forbidden path: " + docs},
      {"read_dir on Documents", "plugin:fs|read_dir", {{"path", docs}}, false, "forbidden path: " + docs},
      {"read_dir below Documents",
       "plugin:fs|read_dir",
       {{"path", docs + "/x"}},
       false,
       "forbidden path: " + docs + "/x"},
      {"read_dir outside", "plugin:fs|read_dir", {{"path", "/"}}, false, "forbidden path: /"},
      {"read_file in Documents",
       "plugin:fs|read_file",
       {{"path", docs + "/CLAUDE.md"}},
       false,
       "forbidden path: " + docs + "/CLAUDE.md"},
      {"traversal out of Documents",
       "plugin:fs|read_text_file",
       {{"path", docs + "/../elsewhere/x.txt"}},
       false,
       "forbidden path: " + docs + "/../elsewhere/x.txt"},
      {"relative path",
       "plugin:fs|read_text_file",
       {{"path", "Documents/CLAUDE.md"}},
       false,
       "forbidden path: Documents/CLAUDE.md"},
      {"open_url file:",
       "plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       false,
       "Not allowed to open url file:///etc/passwd"},
      {"open_url mailto:", "plugin:opener|open_url", {{"url", "mailto:support@lorvane.studio"}}, true, ""},
      {"open_url with a program",
       "plugin:opener|open_url",
       {{"url", "https://lorvane.studio/"}, {"with", "sh"}},
       false,
       "Not allowed to open url https://lorvane.studio/ with sh"},
      {"open_path Documents", "plugin:opener|open_path", {{"path", docs}}, true, ""},
      {"open_path Desktop",
       "plugin:opener|open_path",
       {{"path", desk}},
       false,
       "Not allowed to open path " + desk},
      {"open_path a file in Documents",
       "plugin:opener|open_path",
       {{"path", docs + "/CLAUDE.md"}},
       false,
       "Not allowed to open path " + docs + "/CLAUDE.md"},
      {"run_backtest from the local page", "run_backtest", nlohmann::json::object(), true, ""},
  };
  for (const Expect& c : cases) {
    Answer a = call(c.name, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.what << ": " << a.error;
    // The error text is compared only for refused rows; for granted ones it stays empty in the
    // table.
    if (!c.ok) {
      EXPECT_EQ(a.error, c.error) << c.what;
    }
  }
  // Two targets reached the opener, in table order. The refused rows (the file: URL, the one
  // naming a program, the Desktop and the file in Documents) must not have left an entry.
  EXPECT_EQ(opened_, (std::vector<std::string>{"mailto:support@lorvane.studio", docs}));
  // The refused write and remove left the file with its first content.
  EXPECT_EQ(TempHome::read(down + "/p.json"), "{\"from\":\"downloads\"}");
  EXPECT_EQ(TempHome::read(docs + "/CLAUDE.md"), "hi");
}

// Uses commands that the table grants to the default context, so the refusal can only come from
// the changed context. Either a page that is not local or a window with another name is enough,
// and the program's own run_backtest is covered as well as the plugins.
TEST_F(GrantEdgeCases, ARemotePageIsRefusedEverything) {
  CallContext remote;
  remote.local_page = false;
  EXPECT_EQ(call("run_backtest", nlohmann::json::object(), remote).error,
            "Command run_backtest not allowed by ACL");
  EXPECT_EQ(call("plugin:fs|read_text_file", {{"path", home_.downloads() + "/p.json"}}, remote).error,
            "Command plugin:fs|read_text_file not allowed by ACL");
  // Only the window name differs here; local_page keeps its default.
  CallContext other;
  other.window = "popup";
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@b.c"}}, other).error,
            "Command plugin:opener|open_url not allowed by ACL");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(GrantEdgeCases, LinksThatLeaveTheScopeAreRefused) {
  const std::string docs = home_.documents();
  // By its text "/out/x.txt" lies in Documents, but it leads to the file in elsewhere. A check on
  // the text alone would let it through.
  std::filesystem::create_directory_symlink(home_.root() + "/elsewhere", docs + "/out");
  // The target does not exist yet. Writing through such a link would create new.txt outside the
  // scope, so a link must be judged even when it resolves to no file.
  std::filesystem::create_symlink(home_.root() + "/elsewhere/new.txt", docs + "/dangling");
  for (const auto& [name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"plugin:fs|read_text_file", {{"path", docs + "/out/x.txt"}}},
           {"plugin:fs|write_text_file", {{"path", docs + "/out/x.txt"}, {"data", "overwritten"}}},
           {"plugin:fs|write_text_file", {{"path", docs + "/dangling"}, {"data", "created"}}},
           {"plugin:fs|remove", {{"path", docs + "/out/x.txt"}}},
           {"plugin:fs|mkdir", {{"path", docs + "/out/sub"}}},
           {"plugin:fs|exists", {{"path", docs + "/out"}}},
       }) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name;
    // The refusal names the path as requested, not the place the link leads to.
    EXPECT_EQ(a.error, "forbidden path: " + args["path"].get<std::string>());
  }
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", docs + "/out"}}).error,
            "Not allowed to open path " + docs + "/out");
  // The outside file is unchanged, and neither new.txt nor sub has appeared, so the refusals came
  // before any change to the disk.
  EXPECT_EQ(TempHome::read(home_.root() + "/elsewhere/x.txt"), "outside");
  EXPECT_FALSE(std::filesystem::exists(home_.root() + "/elsewhere/new.txt"));
  EXPECT_FALSE(std::filesystem::exists(home_.root() + "/elsewhere/sub"));
}
