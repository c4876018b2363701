#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/served_program.h"
#include "tests/support/temp_folder.h"

namespace {

int connected_socket(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int threads_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// The program started with the file limit lowered to `limit` (this process keeps its own).
std::unique_ptr<lrv::testing::ServedProgram> started_with_file_limit(const std::vector<std::string>& env,
                                                                     rlim_t limit) {
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low{limit, saved.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &low);
  auto program = std::make_unique<lrv::testing::ServedProgram>(env);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  return program;
}

}  // namespace

TEST(ServeFlood, IdleConnectionsBeyondTheFileLimitLeaveServeModeServing) {
  lrv::testing::TempFolder dir;
  auto program =
      started_with_file_limit(lrv::testing::own_folders(dir.path() / "home", dir.path() / "appdata"), 64);
  ASSERT_TRUE(program->started());
  ASSERT_EQ(program->call("plugin%3Aapp%7Cversion")["ok"], true);
  const int threads_at_start = threads_of(program->pid());

  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(connected_socket(program->port()));
  // Long enough for the server to take what it can and meet the file limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int fd : idle)
    if (fd >= 0) ::close(fd);

  EXPECT_EQ(::waitpid(program->pid(), nullptr, WNOHANG), 0) << "serve mode ended";
  EXPECT_EQ(program->call("plugin%3Aapp%7Cversion")["ok"], true);
  // Only guards against a hang: threads that end do so soon after their connection.
  int threads = threads_of(program->pid());
  for (int i = 0; i < 100 && threads != threads_at_start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    threads = threads_of(program->pid());
  }
  EXPECT_EQ(threads, threads_at_start);
}
