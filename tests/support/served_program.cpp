#include "tests/support/served_program.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace lrv::testing {

namespace {

std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = name_of(entry);
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") continue;
    bool replaced = false;
    for (const auto& change : changes) replaced = replaced || name_of(change) == name;
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

}  // namespace

std::vector<std::string> own_folders(const std::filesystem::path& home,
                                     const std::filesystem::path& appdata) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_DATA_HOME=" + (home / "data").string(), "APPDATA=" + appdata.string()};
}

ServedProgram::ServedProgram(const std::vector<std::string>& env) {
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = LRV_BINARY, serve = "--serve", port = "--port", any = "0";
  char* argv[] = {binary.data(), serve.data(), port.data(), any.data(), nullptr};
  int spawned = posix_spawn(&pid_, LRV_BINARY, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) pid_ = -1;
  FILE* from = fdopen(out[0], "r");
  if (!from) return;
  char line[512] = {};
  if (pid_ > 0 && fgets(line, sizeof line, from)) address_ = line;
  fclose(from);
  constexpr std::string_view prefix = "http://127.0.0.1:", mark = "#token=";
  auto at = address_.find(mark);
  if (!address_.starts_with(prefix) || at == std::string::npos) return;
  port_ = std::atoi(address_.c_str() + prefix.size());
  token_ = address_.substr(at + mark.size());
  token_.erase(token_.find_last_not_of("\r\n") + 1);
}

ServedProgram::~ServedProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::optional<std::string> ServedProgram::post(const std::string& encoded_name, const std::string& body,
                                               int timeout_s) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(timeout_s, 0);
  auto res = client.Post("/ipc/" + encoded_name, {{"X-Lrv-Token", token_}}, body, "application/json");
  if (!res || res->status != 200) return std::nullopt;
  return res->body;
}

std::size_t memory_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoul(line.substr(field.size() + 1));
  return 0;
}

void reset_peak_memory(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

std::size_t peak_growth_kib(pid_t pid, std::size_t since) {
  const std::size_t peak = memory_kib(pid, "VmHWM");
  return peak > since ? peak - since : 0;
}

}  // namespace lrv::testing
