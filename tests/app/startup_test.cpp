/*
 * Starts the built binary through a shell and judges how it ends when start-up fails or an
 * argument is unknown. The exit code and the merged output are checked together. In the fault
 * cases a fresh folder holds the run's config and data, so what it leaves on disk can be checked
 * too.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int code;
  std::string output;
};

// Runs the real binary with an injected start-up fault and no display.
Outcome run_binary(const std::string& fault, const std::string& dir) {
  // popen carries stdout alone, so 2>&1 brings the error text into the same pipe. With both
  // display variables unset, the "none" case still fails, at opening a display.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + dir +
                    "/config XDG_DATA_HOME=" + dir + "/data LRV_INJECT_FAULT=" + fault + " " + LRV_BINARY +
                    " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = pclose(p);
  // An end by signal becomes -1, so a crash cannot pass for exit code 101.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string temp_dir() {
  char tmpl[] = "/tmp/lrv-startup-XXXXXX";
  return mkdtemp(tmpl);
}

}  // namespace

TEST(StartUp, FailuresEndWithExit101) {
  struct Case {
    const char* fault;
    const char* text;
  };
  for (Case c : {Case{"context-thread", "unable to create thread with 8MiB stack: "},
                 Case{"context-panic", "the generated application context panicked during its creation"},
                 Case{"host", "error while running the application: "},
                 Case{"none", "error while running the application: cannot open a display"}}) {
    // A new folder for each fault keeps one run's files out of the next check.
    std::string dir = temp_dir();
    Outcome o = run_binary(c.fault, dir);
    EXPECT_EQ(o.code, 101) << c.fault << ": " << o.output;
    EXPECT_NE(o.output.find(c.text), std::string::npos) << c.fault << ": " << o.output;
    // Start-up alone creates neither the database nor its folder.
    EXPECT_NE(access((dir + "/config/com.lorvane.studio").c_str(), F_OK), 0) << c.fault;
  }
}

TEST(StartUp, UnknownArgumentsAreRefused) {
  std::string cmd = std::string(LRV_BINARY) + " --bogus 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 256> buf;
  std::string out;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("usage:"), std::string::npos);
}
