#include "host/services/fs_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "host/bridge.h"
#include "tests/host/temp_home.h"

using namespace lrv::host;
using lrv::testing::TempHome;
namespace fs = std::filesystem;

namespace {

class FsService : public ::testing::Test {
 protected:
  void SetUp() override { register_service(bridge_.services, make_fs_service()); }
  Answer call(const std::string& op, nlohmann::json args) {
    return bridge_call(bridge_, "plugin:fs|" + op, args, {});
  }
  std::string doc(const std::string& rel) const { return home_.documents() + "/" + rel; }

  TempHome home_;
  Bridge bridge_;
};

}  // namespace

TEST_F(FsService, WritesAndReadsTextFiles) {
  for (const std::string& text :
       {std::string("{\"a\":1}\n"), std::string(), std::string("Grüße · 東京 🚀"), std::string(200000, 'x')}) {
    ASSERT_TRUE(call("write_text_file", {{"path", doc("p.json")}, {"data", text}}).ok);
    Answer read = call("read_text_file", {{"path", doc("p.json")}});
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, text);
  }
  // A shorter text leaves nothing of the longer one behind.
  ASSERT_TRUE(call("write_text_file", {{"path", doc("p.json")}, {"data", "ab"}}).ok);
  EXPECT_EQ(TempHome::read(doc("p.json")), "ab");
}

TEST_F(FsService, AFailedWriteKeepsTheOldFile) {
  TempHome::write(doc("CLAUDE.md"), "old text");
  // A file-size limit makes the write fail part way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Answer a = call("write_text_file", {{"path", doc("CLAUDE.md")}, {"data", std::string(10000, 'n')}});
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(a.error, "failed to write file " + doc("CLAUDE.md") + ": File too large");
  EXPECT_EQ(TempHome::read(doc("CLAUDE.md")), "old text");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(home_.documents())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"CLAUDE.md"});
}

TEST_F(FsService, ReadFailuresSayWhy) {
  Answer missing = call("read_text_file", {{"path", doc("none.json")}});
  EXPECT_EQ(missing.error, "failed to open file " + doc("none.json") + ": No such file or directory");
  TempHome::write(doc("latin1.txt"), "caf\xe9");
  EXPECT_EQ(call("read_text_file", {{"path", doc("latin1.txt")}}).error,
            "file is not valid UTF-8 text: " + doc("latin1.txt"));
  TempHome::write(doc("overlong.txt"), "\xc0\xaf");
  EXPECT_FALSE(call("read_text_file", {{"path", doc("overlong.txt")}}).ok);
  TempHome::write(doc("cut.txt"), "ok \xe2\x82");
  EXPECT_FALSE(call("read_text_file", {{"path", doc("cut.txt")}}).ok);
  fs::create_directories(doc("folder"));
  EXPECT_FALSE(call("read_text_file", {{"path", doc("folder")}}).ok);
  EXPECT_EQ(call("write_text_file", {{"path", doc("no/such/dir/x.txt")}, {"data", "x"}}).error,
            "failed to open file " + doc("no/such/dir/x.txt") + ": No such file or directory");
}

TEST_F(FsService, ReadsOnlyRegularFilesOfABoundedSize) {
  ASSERT_EQ(mkfifo(doc("proposed_backtest.json").c_str(), 0600), 0);
  EXPECT_EQ(call("read_text_file", {{"path", doc("proposed_backtest.json")}}).error,
            "failed to open file " + doc("proposed_backtest.json") + ": Invalid argument");
  EXPECT_EQ(call("read_text_file", {{"path", doc("proposed_backtest.json")}, {"options", {{"maxBytes", 10}}}})
                .error,
            "failed to open file " + doc("proposed_backtest.json") + ": Invalid argument");
  // A sparse file of 300 MiB, taken by its size alone.
  TempHome::write(doc("huge.txt"), "");
  ASSERT_EQ(truncate(doc("huge.txt").c_str(), off_t{300} << 20), 0);
  EXPECT_EQ(call("read_text_file", {{"path", doc("huge.txt")}}).error,
            "failed to read file " + doc("huge.txt") + ": File too large");
  EXPECT_TRUE(call("read_text_file", {{"path", doc("huge.txt")}, {"options", {{"maxBytes", 1 << 20}}}})
                  .value.is_null());
}

TEST_F(FsService, ABoundedReadAnswersNullPastTheLimit) {
  struct Case {
    std::size_t size;
    nlohmann::json max_bytes;
    bool whole;
  };
  for (const Case& c :
       {Case{0, 0, true}, Case{10, 10, true}, Case{11, 10, false}, Case{200000, 199999, false},
        Case{200000, 1 << 20, true}, Case{70000, 65536, false}}) {
    std::string text(c.size, 'x');
    TempHome::write(doc("p.json"), text);
    Answer read = call("read_text_file", {{"path", doc("p.json")}, {"options", {{"maxBytes", c.max_bytes}}}});
    ASSERT_TRUE(read.ok) << read.error;
    if (c.whole)
      EXPECT_EQ(read.value, text) << c.size;
    else
      EXPECT_TRUE(read.value.is_null()) << c.size;
  }
  // The limit counts bytes, not characters: four 3-byte characters are 12 bytes.
  TempHome::write(doc("p.json"), "東京東京");
  EXPECT_TRUE(
      call("read_text_file", {{"path", doc("p.json")}, {"options", {{"maxBytes", 11}}}}).value.is_null());
  EXPECT_EQ(call("read_text_file", {{"path", doc("p.json")}, {"options", {{"maxBytes", 12}}}}).value,
            "東京東京");
  for (const nlohmann::json& bad : {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json("10")})
    EXPECT_EQ(call("read_text_file", {{"path", doc("p.json")}, {"options", {{"maxBytes", bad}}}}).error,
              "invalid args: options.maxBytes must be a whole number");
}

TEST_F(FsService, MakesFoldersWithAndWithoutParents) {
  std::string agent = doc("Lorvane Studio - Claude Code/sub");
  EXPECT_FALSE(call("mkdir", {{"path", agent}}).ok);
  ASSERT_TRUE(call("mkdir", {{"path", agent}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(fs::is_directory(agent));
  EXPECT_TRUE(call("mkdir", {{"path", agent}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_EQ(call("mkdir", {{"path", agent}}).error, "failed to create directory " + agent + ": File exists");
  TempHome::write(doc("plain"), "x");
  EXPECT_FALSE(call("mkdir", {{"path", doc("plain")}, {"options", {{"recursive", true}}}}).ok);
  // Documents itself may be created when it is missing.
  fs::remove_all(home_.documents());
  ASSERT_TRUE(call("mkdir", {{"path", home_.documents()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(fs::is_directory(home_.documents()));
}

TEST_F(FsService, ExistsAnswersForFilesFoldersAndLinks) {
  TempHome::write(doc("a.json"), "{}");
  fs::create_directories(doc("dir"));
  fs::create_symlink(doc("gone.json"), doc("dangling"));
  fs::create_symlink(doc("a.json"), doc("alias.json"));
  struct Case {
    const char* rel;
    bool exists;
  };
  for (Case c : {Case{"a.json", true}, Case{"dir", true}, Case{"nope", false}, Case{"dir/nope/deeper", false},
                 Case{"dangling", false}, Case{"alias.json", true}}) {
    Answer a = call("exists", {{"path", doc(c.rel)}});
    ASSERT_TRUE(a.ok) << c.rel << ": " << a.error;
    EXPECT_EQ(a.value, c.exists) << c.rel;
  }
}

TEST_F(FsService, ExistsWithStatAnswersTheSizeAndTimeThatAGrowingFileChanges) {
  TempHome::write(doc("p.json"), std::string(10, 'x'));
  const auto stat_of = [&](const char* rel) {
    return call("exists", {{"path", doc(rel)}, {"options", {{"stat", true}}}});
  };
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, doc("p.json").c_str(), times, 0), 0);
  Answer first = stat_of("p.json");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["size"], 10);
  EXPECT_EQ(first.value["mtimeMs"], 1'700'000'000'123);
  // Grown past the size a read would take: only the figures tell.
  fs::resize_file(doc("p.json"), 20 * 1024 * 1024 + 3);
  Answer grown = stat_of("p.json");
  ASSERT_TRUE(grown.ok) << grown.error;
  EXPECT_EQ(grown.value["size"], 20 * 1024 * 1024 + 3);
  Answer none = stat_of("nope.json");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_TRUE(none.value.is_null());
  // Without the option the answer stays a boolean.
  EXPECT_EQ(call("exists", {{"path", doc("p.json")}, {"options", {{"stat", false}}}}).value, true);
}

TEST_F(FsService, RemovesFilesFoldersAndLinksThemselves) {
  TempHome::write(doc("a.json"), "{}");
  ASSERT_TRUE(call("remove", {{"path", doc("a.json")}}).ok);
  EXPECT_FALSE(fs::exists(doc("a.json")));
  EXPECT_EQ(call("remove", {{"path", doc("a.json")}}).error,
            "failed to remove " + doc("a.json") + ": No such file or directory");

  fs::create_directories(doc("full/inner"));
  TempHome::write(doc("full/inner/x.txt"), "x");
  EXPECT_FALSE(call("remove", {{"path", doc("full")}}).ok);
  EXPECT_TRUE(fs::exists(doc("full/inner/x.txt")));
  ASSERT_TRUE(call("remove", {{"path", doc("full")}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(doc("full")));
  fs::create_directories(doc("empty"));
  EXPECT_TRUE(call("remove", {{"path", doc("empty")}}).ok);

  TempHome::write(doc("target.json"), "keep");
  fs::create_symlink(doc("target.json"), doc("link.json"));
  ASSERT_TRUE(call("remove", {{"path", doc("link.json")}}).ok);
  EXPECT_FALSE(fs::is_symlink(doc("link.json")));
  EXPECT_EQ(TempHome::read(doc("target.json")), "keep");
}

TEST_F(FsService, RefusesBadArgumentsBeforeTouchingAnything) {
  EXPECT_EQ(call("exists", nlohmann::json::object()).error, "invalid args: path must be a text");
  EXPECT_EQ(call("exists", {{"path", 5}}).error, "invalid args: path must be a text");
  EXPECT_EQ(call("write_text_file", {{"path", doc("x.txt")}}).error, "invalid args: data must be a text");
  EXPECT_EQ(call("write_text_file", {{"path", doc("x.txt")}, {"data", {1, 2}}}).error,
            "invalid args: data must be a text");
  EXPECT_FALSE(fs::exists(doc("x.txt")));
  EXPECT_EQ(call("read_text_file_lines_next", {{"rid", 1}}).error, "invalid args: path must be a text");
}
