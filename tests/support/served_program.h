#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrv::testing {

// The environment of a program kept to its own folders: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME under home, the terminals' APPDATA as given.
std::vector<std::string> own_folders(const std::filesystem::path& home, const std::filesystem::path& appdata);

// A memory figure of the process `pid` in KiB, as /proc names it: "VmRSS" now,
// "VmHWM" the most since its start or since reset_peak_memory.
std::size_t memory_kib(pid_t pid, std::string_view field);
void reset_peak_memory(pid_t pid);
// How far the peak of `pid` stands above `since` KiB. The kernel updates the peak lazily, so a
// peak read later can stand below an earlier reading: that is no growth.
std::size_t peak_growth_kib(pid_t pid, std::size_t since);

// The real program in serve mode on a free loopback port, ended when the object goes.
class ServedProgram {
 public:
  // Each "NAME=value" of env replaces or adds NAME in the inherited environment;
  // DISPLAY and WAYLAND_DISPLAY are always dropped.
  explicit ServedProgram(const std::vector<std::string>& env);
  ~ServedProgram();
  ServedProgram(const ServedProgram&) = delete;
  ServedProgram& operator=(const ServedProgram&) = delete;

  // The first line the program printed: "http://127.0.0.1:PORT/#token=HEX\n".
  const std::string& address() const { return address_; }
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }

  // The body of POST /ipc/NAME with the run's token; nothing when no 200 answer came.
  std::optional<std::string> post(const std::string& encoded_name, const std::string& body,
                                  int timeout_s = 60) const;

  template <class Json = nlohmann::json>
  Json call(const std::string& encoded_name, const Json& args = Json::object(), int timeout_s = 60) const {
    auto body = post(encoded_name, args.dump(), timeout_s);
    if (!body) return Json{{"ok", false}, {"error", "no answer"}};
    return Json::parse(*body);
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
  int port_ = 0;
  std::string token_;
};

}  // namespace lrv::testing
