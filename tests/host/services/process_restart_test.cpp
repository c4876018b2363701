#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/host/temp_home.h"

extern char** environ;

namespace {

int free_port() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  close(sock);
  return ntohs(addr.sin_port);
}

// The real program in serve mode, with its standard output read line by line.
class ServeProcess {
 public:
  explicit ServeProcess(int port) {
    int fds[2];
    pipe(fds);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string port_text = std::to_string(port);
    char* argv[] = {const_cast<char*>(LRV_BINARY), const_cast<char*>("--serve"), const_cast<char*>("--port"),
                    port_text.data(), nullptr};
    posix_spawn(&pid_, LRV_BINARY, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~ServeProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fclose(out_);
  }
  std::string line() {
    char buf[512];
    return fgets(buf, sizeof buf, out_) ? std::string(buf) : std::string();
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  FILE* out_ = nullptr;
};

std::string token_of(const std::string& address) {
  std::string t = address.substr(address.find("#token=") + 7);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

}  // namespace

TEST(ProcessRestart, StartsTheProgramAnewInPlaceOnTheSamePort) {
  lrv::testing::TempHome home;
  int port = free_port();
  ServeProcess proc(port);
  std::string first = proc.line();
  ASSERT_EQ(first.rfind("http://127.0.0.1:" + std::to_string(port) + "/#token=", 0), 0u) << first;

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(5, 0);
  client.Post("/ipc/plugin%3Aprocess%7Crestart", {{"X-Lrv-Token", token_of(first)}}, "{}",
              "application/json");

  std::string second = proc.line();
  ASSERT_EQ(second.rfind("http://127.0.0.1:" + std::to_string(port) + "/#token=", 0), 0u) << second;
  EXPECT_NE(token_of(second), token_of(first));
  httplib::Client again("127.0.0.1", port);
  auto res = again.Post("/ipc/plugin%3Aapp%7Cversion", {{"X-Lrv-Token", token_of(second)}}, "{}",
                        "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "{\"ok\":true,\"value\":\"0.2.6\"}");
  // The same process, now running the new program.
  EXPECT_EQ(kill(proc.pid(), 0), 0);
}
