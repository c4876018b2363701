/*
 * Runs real child processes to check how programs are started, listed, ended and found, and how
 * Windows executables go through wine. Shell scripts stand in for wine and print what they were
 * given, so the tests compare the exact arguments and locale that arrive. Longer-lived programs
 * come from a fake terminal install and are ended by the test itself. PATH and the locale
 * variables are changed through ScopedEnv objects, whose scope sets which calls see them. State
 * that changes a little after a call is polled with eventually().
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/fake_terminal/fake_install.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace lrv::platform;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

namespace {

// The stream is a temporary, closed at the end of its statement, so chmod works on a finished
// file. A script must be closed before it is run, and chmod gives the exact mode whatever the
// umask.
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

// Tests the condition before the clock, so one that already holds returns without a sleep;
// otherwise it is tried about every 10 ms for 10 seconds.
bool eventually(const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Both pid and path must match, so another program that was given the same pid does not count.
bool listed(int pid, const std::string& path) {
  std::vector<ProcessEntry> all;
  if (list_processes(all) != 0) return false;
  return std::any_of(all.begin(), all.end(),
                     [&](const ProcessEntry& e) { return e.pid == pid && e.path == path; });
}

}  // namespace

TEST(Process, RunCapturesOutputAndExitCode) {
  ProcessRun run;
  // The return value tells only whether the program could be run; its own exit code 3 arrives in
  // the ProcessRun. What it writes to stderr is not part of the output.
  ASSERT_EQ(run_process({"/bin/sh", {"-c", "printf 'a b\\n'; printf err >&2; exit 3"}, false}, true, run), 0);
  EXPECT_EQ(run.output, "a b\n");
  EXPECT_EQ(run.exit_code, 3);
}

TEST(Process, ArgumentsArriveUnsplit) {
  ProcessRun run;
  // After -c and its script, sh takes the next argument as $0, so "$@" starts at "with space". The
  // empty last argument still counts and leaves the second bar at the end.
  ASSERT_EQ(run_process({"/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "with space", "\"q\"", ""}, false},
                        true, run),
            0);
  EXPECT_EQ(run.output, "with space|\"q\"||");
}

TEST(Process, MissingProgramGivesTheSystemError) {
  ProcessRun run;
  EXPECT_EQ(run_process({"/nonexistent/tool", {}, false}, true, run), ENOENT);
  int pid = 0;
  // The failure to start comes back as the call's own result, not as the exit code of a child.
  EXPECT_EQ(start_process({"/nonexistent/tool", {}, true}, pid), ENOENT);
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory");
}

TEST(Process, StartedProgramIsListedEndedAndReaped) {
  TempFolder dir;
  // 20 seconds is twice what eventually() waits, so an end seen below comes from end_process and
  // not from the program's own lifetime.
  auto install = lrv::testing::make_fake_install(dir / "MT5", {{"lifetime_ms", "20000"}});
  int pid = 0;
  ASSERT_EQ(start_process({install.terminal, {"/config:none"}, true}, pid), 0);
  ASSERT_TRUE(lrv::testing::wait_for_fake_run(install, pid));
  EXPECT_TRUE(process_running(pid));
  EXPECT_TRUE(listed(pid, install.terminal));
  EXPECT_EQ(end_process(pid), 0);
  // The child is reaped by us, so it does not linger as a zombie.
  EXPECT_TRUE(eventually([&] { return !process_running(pid) && !listed(pid, install.terminal); }));
  // ESRCH means that no process has this pid any more; a zombie would still hold it.
  EXPECT_TRUE(eventually([&] { return end_process(pid) == ESRCH; }));
}

// A started program lives in a session of its own: whatever ends its starter (a closed console's
// hangup, Ctrl+C, a kill of the starter's whole group) leaves it running.
TEST(Process, StartedProgramOutlivesTheEndOfItsStartersGroup) {
  TempFolder dir;
  auto install = lrv::testing::make_fake_install(dir / "MT5", {{"lifetime_ms", "20000"}});
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    int fds[2];
    // The started program is a grandchild of the test, so its pid has to come back through a pipe.
    ASSERT_EQ(pipe(fds), 0);
    pid_t starter = fork();
    if (starter == 0) {
      // the starter leads its own group, as a program started from a shell does
      setpgid(0, 0);
      int pid = 0;
      // _exit leaves the forked copy at once, without running the test program's exit handlers or
      // flushing its buffers a second time.
      if (start_process({install.terminal, {"/config:none"}, true}, pid) != 0) _exit(1);
      if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
      for (;;) pause();
    }
    // With the test's own write end closed, a starter that fails to start the program gives end of
    // file here instead of a read that waits forever.
    close(fds[1]);
    int pid = 0;
    ASSERT_EQ(read(fds[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    close(fds[0]);
    ASSERT_TRUE(lrv::testing::wait_for_fake_run(install, pid));
    // A negative pid signals the whole group. The starter made its group before it started the
    // program, so a program that had stayed in it would be hit too.
    ASSERT_EQ(kill(-starter, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    EXPECT_TRUE(WIFSIGNALED(status));
    // A process whose session and group ids equal its own pid leads both, which is what keeps the
    // group's signal from it.
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_EQ(getpgid(pid), pid);
    // a signal sent to the group has been delivered by now; give the program a moment to act on it
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(process_running(pid));
    // Its starter is dead and it is no child of the test, so it is ended here by pid before the
    // next signal gets a new one.
    EXPECT_EQ(end_process(pid), 0);
    EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
  }
}

TEST(Process, ProgramThatEndsByItselfStopsRunning) {
  int pid = 0;
  ASSERT_EQ(start_process({"/bin/sh", {"-c", "exit 0"}, false}, pid), 0);
  EXPECT_TRUE(eventually([&] { return !process_running(pid); }));
  // To kill(), 0 means the caller's group and -1 every process it may signal; neither is a
  // program's pid, so both answer false.
  EXPECT_FALSE(process_running(0));
  EXPECT_FALSE(process_running(-1));
}

TEST(Process, WindowsExecutableIsRecognisedByItsHeader) {
  TempFolder dir;
  write_file(dir / "a.exe", "MZ\x90\x00rest", 0755);
  // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
  write_file(dir / "b.exe",
             "\x7f"
             "ELF",
             0755);
  // One byte is shorter than the two-letter mark, so a short file must answer false.
  write_file(dir / "c.exe", "M", 0755);
  EXPECT_TRUE(is_windows_executable(dir / "a.exe"));
  EXPECT_FALSE(is_windows_executable(dir / "b.exe"));
  EXPECT_FALSE(is_windows_executable(dir / "c.exe"));
  EXPECT_FALSE(is_windows_executable(dir / "missing.exe"));
}

TEST(Process, WindowsExecutableRunsThroughWineWhenPresent) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "bin");
  // This wine prints each argument on a line of its own, so a split or joined argument shows in
  // the output.
  write_file(dir / "bin/wine", "#!/bin/sh\nprintf '%s\\n' \"$@\"\n", 0755);
  write_file(dir / "app.exe", "MZ fake windows program", 0755);
  {
    ScopedEnv path("PATH", (dir / "bin").c_str());
    ProcessRun run;
    // Wine gets the program's path first and its arguments after it; "/config:x y" stays one
    // argument despite the space.
    ASSERT_EQ(run_process({dir / "app.exe", {"/config:x y"}, false}, true, run), 0);
    EXPECT_EQ(run.output, (dir / "app.exe").string() + "\n/config:x y\n");
    // Started by the Windows path its prefix shows it under, in that prefix.
    ProcessSpec shown{dir / "app.exe", {}, false, (dir / "pfx").string(), "D:\\app.exe"};
    ASSERT_EQ(run_process(shown, true, run), 0);
    EXPECT_EQ(run.output, "D:\\app.exe\n");

    fs::create_directories(dir / "pfx" / "drive_c" / "t");
    fs::create_directories(dir / "pfx" / "dosdevices");
    ProcessSpec in_prefix{dir / "app.exe", {}, false, (dir / "pfx").string()};
    // drive_c of the prefix is drive C:, so what follows it becomes the Windows path, with
    // backslashes.
    std::string under_c = (dir / "pfx" / "drive_c" / "t" / "c.ini").string();
    EXPECT_EQ(path_argument_for(in_prefix, under_c), "C:\\t\\c.ini");
    // Without a Z: drive nothing reaches a file outside the prefix.
    EXPECT_EQ(path_argument_for(in_prefix, "/tmp/a b/c.ini"), std::nullopt);
    fs::create_directory_symlink("/", dir / "pfx" / "dosdevices" / "z:");
    EXPECT_EQ(path_argument_for(in_prefix, "/tmp/a b/c.ini"), "Z:\\tmp\\a b\\c.ini");
    // Z: now reaches this file too, but the C: path of the prefix still comes first.
    EXPECT_EQ(path_argument_for(in_prefix, under_c), "C:\\t\\c.ini");
    EXPECT_EQ(path_argument_for(in_prefix, "relative/c.ini"), "relative/c.ini");
    // A program that is not a Windows executable gets the path unchanged.
    EXPECT_EQ(path_argument_for(ProcessSpec{"/bin/sh", {}, false}, "/tmp/c.ini"), "/tmp/c.ini");
  }
  // No wine can be found on this PATH, so the Windows program cannot be run and its path argument
  // stays as given.
  ScopedEnv path("PATH", (dir / "nowhere").c_str());
  ProcessRun run;
  EXPECT_NE(run_process({dir / "app.exe", {}, false}, true, run), 0);
  EXPECT_EQ(path_argument_for(ProcessSpec{dir / "app.exe", {}, false}, "/tmp/c.ini"), "/tmp/c.ini");
}

// Wine reads its command line in the locale's character set: a stand-in that, as wine does, cannot
// open a path outside ASCII unless the character set is UTF-8 (exit 53, wine's c0000135).
TEST(Process, AWindowsProgramInAFolderOutsideAsciiIsStartedInALocaleThatReadsItsPath) {
  TempFolder dir;
  fs::create_directories(dir / "bin");
  // The case pattern matches a first argument with a character outside the range from space to
  // tilde. Exit code 53 is 0x35, the low byte of c0000135.
  write_file(dir / "bin/wine",
             "#!/bin/sh\n"
             "case \"$1\" in *[!\\ -~]*) [ \"$(locale charmap)\" = UTF-8 ] || exit 53 ;; esac\n"
             "printf '%s|%s|%s|%s\\n' \"$(locale charmap)\" \"$LC_ALL\" \"$LANG\" \"$1\"\n",
             0755);
  fs::path ascii = dir / "MT5" / "terminal64.exe";
  fs::path broker = dir / "MT5 Брокер Ünï" / "terminal64.exe";
  for (const auto& exe : {ascii, broker}) {
    fs::create_directories(exe.parent_path());
    write_file(exe, "MZ fake windows program", 0755);
  }
  struct Case {
    const char* name;
    fs::path exe;
    std::optional<std::string> lc_all, lc_ctype, lang;
    std::string seen;  // charmap|LC_ALL|LANG as the program's wine saw them
  };
  // LC_ALL outranks LC_CTYPE, which outranks LANG. In the LC_ALL=C case LC_ALL must therefore be
  // emptied for another character set to count, and its C moves to LANG in place of en_US.UTF-8,
  // so that the other categories stay in C. The UTF-8 seen there cannot come from LANG and so
  // comes from LC_CTYPE.
  const Case cases[] = {
      {"an ASCII path under C is left as it is", ascii, std::nullopt, std::nullopt, "C", "ANSI_X3.4-1968||C"},
      {"a path outside ASCII under LANG=C", broker, std::nullopt, std::nullopt, "C", "UTF-8||C"},
      {"a path outside ASCII under LC_ALL=C keeps the other categories in LANG", broker, "C", std::nullopt,
       "en_US.UTF-8", "UTF-8||C"},
      {"a path outside ASCII under LC_CTYPE=POSIX", broker, std::nullopt, "POSIX", std::nullopt, "UTF-8||"},
      {"a UTF-8 locale is left as it is", broker, std::nullopt, std::nullopt, "C.UTF-8", "UTF-8||C.UTF-8"},
  };
  ScopedEnv path("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv all("LC_ALL", c.lc_all);
    ScopedEnv ctype("LC_CTYPE", c.lc_ctype);
    ScopedEnv lang("LANG", c.lang);
    ProcessRun run;
    ASSERT_EQ(run_process({c.exe.string(), {"/config:C:\\x.ini"}, true}, true, run), 0);
    EXPECT_EQ(run.exit_code, 0);
    // The script prints only its first argument, so the line ends with the program's path and the
    // /config argument does not show.
    EXPECT_EQ(run.output, c.seen + "|" + c.exe.string() + "\n");
  }
}

TEST(Process, FindProgramSearchesThePath) {
  TempFolder dir;
  write_file(dir / "tool", "#!/bin/sh\n", 0755);
  write_file(dir / "plain", "not executable", 0644);
  // The search has to go on past a folder that does not exist.
  ScopedEnv path("PATH", "/nonexistent:" + dir.path().string());
  EXPECT_EQ(find_program("tool"), dir / "tool");
  // The file is there but has no execute bit, so it is no program.
  EXPECT_FALSE(find_program("plain"));
  EXPECT_FALSE(find_program("absent"));
}

TEST(Process, ProcFilesOfEndedProcessesReadAsEmpty) {
  // The stat line holds the command name in parentheses, so a ")" shows that real content was
  // read.
  EXPECT_NE(lrv::platform::read_proc_file("/proc/self/stat").find(')'), std::string::npos);
  // A vanished process gives a read error (ESRCH) or no file; neither may throw.
  EXPECT_EQ(lrv::platform::read_proc_file("/proc/999999999/stat"), "");
  // A folder can be opened for reading but not read as a file; this too gives empty text.
  EXPECT_EQ(lrv::platform::read_proc_file("/proc/self"), "");
}
