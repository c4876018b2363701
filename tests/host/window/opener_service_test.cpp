/*
 * Tests how the opener service hands URLs and folders to xdg-open and what it answers when it will
 * not or cannot. A fake xdg-open on a replaced PATH logs its arguments, which lets the tests
 * follow a target from a bridge command into a real child process. Other cases remove that program
 * to provoke a start failure, or use a recording callback to show that refused requests go no
 * further. The fake changes PATH for the whole process, so it must live as long as the calls that
 * depend on it.
 */
#include "host/window/opener_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/bridge.h"
#include "tests/host/temp_home.h"

using namespace lrv::host;
using lrv::testing::TempHome;

namespace {

// PATH holds only a folder with a fake xdg-open that writes its arguments,
// one per line, to a file.
class FakeXdgOpen {
 public:
  // The script appends, so arguments of several launches collect in one log. It names /bin/sh by
  // its full path, since the new PATH holds nothing but this folder.
  explicit FakeXdgOpen(const std::string& root) : bin_(root + "/bin"), log_(root + "/opened.txt") {
    std::filesystem::create_directories(bin_);
    TempHome::write(bin_ + "/xdg-open",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log_ + "'\n");
    // Without the execute bit the fake could not be started as a program.
    chmod((bin_ + "/xdg-open").c_str(), 0755);
    const char* path = getenv("PATH");
    saved_ = path ? path : "";
    setenv("PATH", bin_.c_str(), 1);
  }
  ~FakeXdgOpen() { setenv("PATH", saved_.c_str(), 1); }

  // What the fake received, once it has written `lines` lines.
  std::string opened(std::size_t lines) const {
    // The launched program runs on its own, so the log is polled: up to 500 tries with 10 ms
    // between them, about five seconds. After that it returns whatever is there, and the caller's
    // assertions report the shortfall.
    for (int i = 0; i < 500; ++i) {
      std::string text = TempHome::read(log_);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TempHome::read(log_);
  }
  const std::string& bin() const { return bin_; }

 private:
  std::string bin_, log_, saved_;
};

}  // namespace

TEST(Opener, StartsXdgOpenWithTheTargetAsOneArgument) {
  TempHome home;
  FakeXdgOpen fake(home.root());
  Bridge b;
  register_service(b.services, make_opener_service());
  // The spaces, the semicolon and $HOME would be split or expanded by a shell. Arriving as one
  // unchanged line shows that no shell is involved.
  std::string folder = home.documents() + "/Lorvane Studio - Claude Code; rm -rf $HOME";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(bridge_call(b, "plugin:opener|open_path", {{"path", folder}}, {}).ok);
  ASSERT_TRUE(
      bridge_call(b, "plugin:opener|open_url", {{"url", "https://lorvane.studio/?a=1&b=$(id)"}}, {}).ok);
  // Both programs run on their own, so either may write first.
  std::string opened = fake.opened(2);
  // The URL has 35 characters and each of the two lines ends in a newline, giving 37. An exact
  // size rules out extra arguments.
  EXPECT_EQ(opened.size(), folder.size() + 37);
  EXPECT_NE(opened.find(folder + "\n"), std::string::npos) << opened;
  EXPECT_NE(opened.find("https://lorvane.studio/?a=1&b=$(id)\n"), std::string::npos) << opened;
  EXPECT_TRUE(std::filesystem::exists(home.documents()));
}

TEST(Opener, SaysWhenXdgOpenCannotStart) {
  TempHome home;
  FakeXdgOpen fake(home.root());
  // The replaced PATH now leads to an empty folder, so the start fails with "No such file or
  // directory".
  std::filesystem::remove(fake.bin() + "/xdg-open");
  EXPECT_EQ(open_with_xdg_open("https://lorvane.studio/"),
            "cannot start xdg-open: No such file or directory");
  Bridge b;
  register_service(b.services, make_opener_service());
  // The text returned by the opener function becomes the error of the bridge call unchanged.
  EXPECT_EQ(bridge_call(b, "plugin:opener|open_url", {{"url", "https://lorvane.studio/"}}, {}).error,
            "cannot start xdg-open: No such file or directory");
}

TEST(Opener, UnusedCommandsAndBadArguments) {
  std::vector<std::string> opened;
  Bridge b;
  register_service(b.services, make_opener_service([&](const std::string& t) {
                     opened.push_back(t);
                     return std::string();
                   }));
  // This command gets a different answer from an ACL refusal: it is recognised but not supported.
  EXPECT_EQ(bridge_call(b, "plugin:opener|reveal_item_in_dir", {{"path", "/"}}, {}).error,
            "Command plugin:opener|reveal_item_in_dir is not supported by this host");
  EXPECT_EQ(bridge_call(b, "plugin:opener|open_url", {{"url", 1}}, {}).error,
            "invalid args: url must be a text");
  EXPECT_EQ(bridge_call(b, "plugin:opener|open_path", nlohmann::json::object(), {}).error,
            "invalid args: path must be a text");
  for (const char* url :
       {"javascript:alert(1)", "file:///home", "lrv://localhost/index.html", "-x", "tel:+1 2"})
    EXPECT_EQ(bridge_call(b, "plugin:opener|open_url", {{"url", url}}, {}).error,
              "Not allowed to open url " + std::string(url));
  // Covers all the calls above, including those with unreadable arguments.
  EXPECT_TRUE(opened.empty());
  EXPECT_NE(make_opener_service().init_script.find("plugin:opener|open_url"), std::string::npos);
}
