// Installing beside the program and renaming into place, a failed install,
// and the restart that runs the file as resolved at start.
#include "host/update/update_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/services/process_service.h"
#include "tests/support/temp_folder.h"

using lrv::host::install_program_file;
using lrv::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_program(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, fs::perms(0755));
}

std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  return out;
}

// Runs `body` in a child process and answers its exit code.
template <typename Body>
int in_child(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(UpdateInstall, ReplacesTheFileInOneStepKeepingItsMode) {
  TempFolder dir;
  fs::path program = dir / "lorvane-studio";
  write_program(program, "old program");
  int before = open(program.c_str(), O_RDONLY);
  ASSERT_GE(before, 0);

  EXPECT_EQ(install_program_file(program.string(), "new program, longer"), "");

  EXPECT_EQ(read_file(program), "new program, longer");
  EXPECT_EQ(fs::status(program).permissions(), fs::perms(0755));
  EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"lorvane-studio"});
  // The running program's file was swapped, not rewritten: what was open still reads the old bytes.
  char buf[32] = {};
  ssize_t n = pread(before, buf, sizeof buf, 0);
  close(before);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "old program");
}

TEST(UpdateInstall, AFailedWriteLeavesTheOldBytes) {
  TempFolder dir;
  fs::path program = dir / "lorvane-studio";
  write_program(program, "old program");
  std::string big(64 * 1024, 'n');
  // A file size limit makes the write fail even for root; the child reports what it saw.
  int code = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why = install_program_file(program.string(), big);
    return why.find("the update cannot be installed into " + program.string()) == 0 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(program), "old program");
  EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"lorvane-studio"});
}

TEST(UpdateInstall, RefusesWhenTheProgramFileIsNotThere) {
  TempFolder dir;
  fs::path program = dir / "lorvane-studio";
  std::string why = install_program_file(program.string(), "new");
  EXPECT_EQ(why.rfind("the update cannot be installed into " + program.string() + ": ", 0), 0u) << why;
  EXPECT_TRUE(entries(dir.path()).empty());
  EXPECT_NE(install_program_file("", "new"), "");
}

TEST(UpdateInstall, RestartRunsTheInstalledFileAtThePathResolvedAtStart) {
  TempFolder dir;
  fs::path program = dir / "lorvane-studio";
  fs::path marker = dir / "marker";
  write_program(program, "#!/bin/sh\nexit 3\n");
  // The process service is made at start with the program's path; the update lands after.
  lrv::host::HostService process = lrv::host::make_process_service(program.string());
  ASSERT_EQ(install_program_file(program.string(), "#!/bin/sh\necho new > '" + marker.string() + "'\n"), "");
  int code = in_child([&] {
    process.call("restart", nlohmann::json::object(), {});
    return 9;  // only when the restart failed
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(marker), "new\n");
}
