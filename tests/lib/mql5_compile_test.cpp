#include "lib/mql5_compile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/fake_terminal/fake_install.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using namespace std::chrono;
using lrv::testing::FakeInstall;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

namespace {

using Settings = std::map<std::string, std::string>;

void set_mtime_ms(const std::string& path, long long ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  if (ms < 0) t = {static_cast<time_t>(-1 - (-ms - 1) / 1000), 0};
  timespec times[2] = {t, t};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A terminal installation with its data folder and a script source in it.
struct Install {
  TempFolder dir;
  ScopedEnv tmp{"TMPDIR", dir.path().c_str()};
  FakeInstall install;
  std::string data = dir / "Data";
  std::string source = data + "/MQL5/Scripts/LRV/LrvExportHistory.mq5";
  std::string compiled = data + "/MQL5/Scripts/LRV/LrvExportHistory.ex5";

  explicit Install(const Settings& settings, bool with_compiler = true)
      : install(lrv::testing::make_fake_install(dir / "MetaTrader 5", settings, "terminal64.exe",
                                                with_compiler)) {
    std::filesystem::create_directories(data + "/MQL5/Scripts/LRV");
    std::ofstream(source) << "\xEF\xBB\xBFvoid OnStart() {}\n";
  }
};

// Counts the pauses instead of sleeping; `real` sleeps that long too.
struct PauseCounter {
  int count = 0;
  milliseconds asked{0};
  milliseconds real{0};
  lrv::CompilePause pause() {
    return [this](milliseconds ms) {
      ++count;
      asked = ms;
      std::this_thread::sleep_for(real);
    };
  }
};

}  // namespace

TEST(CompileMql5, ModesOfTheCompiler) {
  struct Case {
    const char* mode;
    long long old_ex5_age_ms;  // an .ex5 there before, this much older than the source; -1: none
    int pauses;
    const char* error;  // nullptr: success
  };
  for (const Case& c : {
           Case{"ok", -1, 0, nullptr},
           Case{"error_exit", -1, 0, nullptr},
           Case{"fail", -1, 40, "MQL5 compilation failed (no .ex5 produced)"},
           Case{"keep", -1, 40, "MQL5 compilation failed (no .ex5 produced)"},
           Case{"keep", 1000, 0, nullptr},
           Case{"keep", 1001, 40, nullptr},
           Case{"keep", 0, 0, nullptr},
           Case{"fail", 5000, 40, nullptr},
       }) {
    Install s(Settings{{"compile", c.mode}});
    set_mtime_ms(s.source, 1'700'000'000'500);
    if (c.old_ex5_age_ms >= 0) {
      std::ofstream(s.compiled) << "old";
      set_mtime_ms(s.compiled, 1'700'000'000'500 - c.old_ex5_age_ms);
    }
    PauseCounter counter;
    auto r = lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause());
    std::string label = std::string(c.mode) + " " + std::to_string(c.old_ex5_age_ms);
    EXPECT_EQ(counter.count, c.pauses) << label;
    if (c.pauses > 0) {
      EXPECT_EQ(counter.asked, milliseconds(500)) << label;
    }
    if (c.error) {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error(), c.error) << label;
    } else {
      EXPECT_TRUE(r.ok()) << label << ": " << (r.ok() ? "" : r.error());
    }
  }
}

TEST(CompileMql5, CompilerGetsItsThreeArguments) {
  Install s(Settings{{"compile", "ok"}});
  PauseCounter counter;
  ASSERT_TRUE(lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause()).ok());
  std::string log = (s.dir / ("lorvane-studio-" + std::to_string(geteuid()))).string() + "/lrv_compile.log";
  EXPECT_EQ(
      lrv::testing::fake_compiler_args(s.install),
      (std::vector<std::string>{"/compile:" + s.source, "/include:" + s.data + "/MQL5", "/log:" + log}));
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_TRUE(std::filesystem::exists(s.compiled));
}

TEST(CompileMql5, ALateCompiledFileIsFoundAfterSomePauses) {
  Install s(Settings{{"compile", "late"}, {"late_ms", "300"}});
  PauseCounter counter;
  counter.real = milliseconds(25);
  auto r = lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_GT(counter.count, 0);
  EXPECT_LT(counter.count, 40);
}

TEST(CompileMql5, TimesThatCannotBeRead) {
  // A compiled file from before 1970 has no time: it counts at once only when
  // the source's time is at most one second.
  struct Case {
    long long source_ms;
    bool source_exists;
    int pauses;
  };
  for (const Case& c : {Case{500, true, 0}, Case{1000, true, 0}, Case{1001, true, 40}, Case{0, false, 0}}) {
    Install s(Settings{{"compile", "keep"}});
    std::ofstream(s.compiled) << "old";
    set_mtime_ms(s.compiled, -5000);
    if (c.source_exists) {
      set_mtime_ms(s.source, c.source_ms);
    } else {
      std::filesystem::remove(s.source);
    }
    PauseCounter counter;
    EXPECT_TRUE(lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause()).ok());
    EXPECT_EQ(counter.count, c.pauses) << c.source_ms;
  }
}

TEST(CompileMql5, NoCompilerBesideTheTerminal) {
  Install s(Settings{}, false);
  PauseCounter counter;
  for (const std::string& exe : {s.install.terminal, std::string("terminal64.exe"), std::string()}) {
    auto r = lrv::compile_mql5(exe, s.data, s.source, s.compiled, counter.pause());
    ASSERT_FALSE(r.ok()) << exe;
    EXPECT_EQ(r.error(), "metaeditor64.exe not found next to the terminal");
  }
  std::filesystem::create_directories(s.install.dir + "/metaeditor64.exe");
  auto folder = lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause());
  EXPECT_EQ(folder.error(), "metaeditor64.exe not found next to the terminal");
  EXPECT_EQ(counter.count, 0);
  EXPECT_FALSE(std::filesystem::exists(s.install.dir + "/compiler_args.txt"));
}

TEST(CompileMql5, ACompilerThatCannotStartGivesTheSystemText) {
  Install s(Settings{{"compile", "ok"}});
  chmod(s.install.compiler.c_str(), 0644);
  PauseCounter counter;
  auto r = lrv::compile_mql5(s.install.terminal, s.data, s.source, s.compiled, counter.pause());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied");
  EXPECT_EQ(counter.count, 0);
}
