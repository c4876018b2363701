#include "terminal/mql5_compile.h"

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

// A terminal installation with its data folder and a script source in it.
struct Install {
  TempFolder dir;
  ScopedEnv tmp{"TMPDIR", dir.path().c_str()};
  FakeInstall install;
  std::string data = dir / "Data Folder";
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
  // An .ex5 that was there before never passes for the new build: the build is made afresh.
  struct Case {
    const char* mode;
    bool old_ex5;
    int pauses;
    const char* error;  // nullptr: success
  };
  for (const Case& c : {
           Case{"ok", false, 0, nullptr},
           Case{"error_exit", false, 0, nullptr},
           Case{"ok", true, 0, nullptr},
           Case{"fail", false, 40, "MQL5 compilation failed (no .ex5 produced)"},
           Case{"keep", false, 40, "MQL5 compilation failed (no .ex5 produced)"},
           Case{"keep", true, 40, "MQL5 compilation failed (no .ex5 produced)"},
           Case{"fail", true, 40, "MQL5 compilation failed (no .ex5 produced)"},
       }) {
    Install s(Settings{{"compile", c.mode}});
    if (c.old_ex5) std::ofstream(s.compiled) << "old";
    PauseCounter counter;
    auto r = lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause());
    std::string label = std::string(c.mode) + " " + std::to_string(c.old_ex5);
    EXPECT_EQ(counter.count, c.pauses) << label;
    if (c.pauses > 0) {
      EXPECT_EQ(counter.asked, milliseconds(500)) << label;
    }
    if (c.error) {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error(), c.error) << label;
      EXPECT_FALSE(std::filesystem::exists(s.compiled)) << label;
    } else {
      ASSERT_TRUE(r.ok()) << label << ": " << r.error();
      EXPECT_TRUE(lrv::testing::read_fake_file(s.compiled).starts_with("EX5 fake build")) << label;
    }
  }
}

TEST(CompileMql5, CompilesACopyInTheTemporaryFolderWhosePathHasNoSpaces) {
  Install s(Settings{{"compile", "ok"}});
  ASSERT_NE(s.data.find(' '), std::string::npos);
  PauseCounter counter;
  ASSERT_TRUE(lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause()).ok());
  std::string start = (s.dir / ("lorvane-studio-" + std::to_string(geteuid()))).string();
  auto args = lrv::testing::fake_compiler_args(s.install);
  ASSERT_EQ(args.size(), 2u);
  // A folder of this compile's own, so that two compiles through one prefix never share a file.
  std::string temp = std::filesystem::path(args[0].substr(9)).parent_path().string();
  EXPECT_EQ(std::filesystem::path(temp).parent_path().string(), start);
  EXPECT_TRUE(std::filesystem::path(temp).filename().string().starts_with("compile_"));
  EXPECT_EQ(args, (std::vector<std::string>{"/compile:" + temp + "/LrvExportHistory.mq5",
                                            "/log:" + temp + "/lrv_compile.log"}));
  EXPECT_TRUE(lrv::testing::read_fake_file(s.compiled).starts_with("EX5 fake build of " + temp));
  // Removed once its build is copied out.
  EXPECT_FALSE(std::filesystem::exists(temp));
  ASSERT_TRUE(lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause()).ok());
  EXPECT_NE(lrv::testing::fake_compiler_args(s.install)[0], args[0]);
}

TEST(CompileMql5, ALateCompiledFileIsFoundAfterSomePauses) {
  Install s(Settings{{"compile", "late"}, {"late_ms", "300"}});
  PauseCounter counter;
  counter.real = milliseconds(25);
  auto r = lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_GT(counter.count, 0);
  EXPECT_LT(counter.count, 40);
}

TEST(CompileMql5, NoCompilerBesideTheTerminal) {
  Install s(Settings{}, false);
  PauseCounter counter;
  for (const std::string& exe : {s.install.terminal, std::string("terminal64.exe"), std::string()}) {
    auto r = lrv::compile_mql5(exe, "", s.source, s.compiled, counter.pause());
    ASSERT_FALSE(r.ok()) << exe;
    EXPECT_EQ(r.error(), "metaeditor64.exe not found next to the terminal");
  }
  std::filesystem::create_directories(s.install.dir + "/metaeditor64.exe");
  auto folder = lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause());
  EXPECT_EQ(folder.error(), "metaeditor64.exe not found next to the terminal");
  EXPECT_EQ(counter.count, 0);
  EXPECT_FALSE(std::filesystem::exists(s.install.dir + "/compiler_args.txt"));
}

TEST(CompileMql5, ACompilerThatCannotStartGivesTheSystemText) {
  Install s(Settings{{"compile", "ok"}});
  chmod(s.install.compiler.c_str(), 0644);
  PauseCounter counter;
  auto r = lrv::compile_mql5(s.install.terminal, "", s.source, s.compiled, counter.pause());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied");
  EXPECT_EQ(counter.count, 0);
}
