#pragma once

// Test side of the fake terminal: makes install folders and reads what the
// fake programs recorded. Link a test with lrv_use_fake_terminal(<target>).

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace lrv::testing {

struct FakeInstall {
  std::string dir;
  std::string terminal;  // dir/terminal64.exe
  std::string compiler;  // dir/metaeditor64.exe
};

inline void write_fake_settings(const FakeInstall& install,
                                const std::map<std::string, std::string>& settings) {
  std::ofstream out(install.dir + "/fake_terminal.conf", std::ios::trunc);
  for (const auto& [key, value] : settings) out << key << "=" << value << "\n";
}

// Copies the fake program into `dir` (created when missing) under `terminal_name`
// and as "metaeditor64.exe" (unless `with_compiler` is false), with its settings.
inline FakeInstall make_fake_install(const std::string& dir,
                                     const std::map<std::string, std::string>& settings = {},
                                     const std::string& terminal_name = "terminal64.exe",
                                     bool with_compiler = true) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  FakeInstall install{dir, dir + "/" + terminal_name, dir + "/metaeditor64.exe"};
  fs::copy_file(LRV_FAKE_TERMINAL, install.terminal, fs::copy_options::overwrite_existing);
  if (with_compiler) fs::copy_file(LRV_FAKE_TERMINAL, install.compiler, fs::copy_options::overwrite_existing);
  write_fake_settings(install, settings);
  return install;
}

// Makes the terminal data folder $APPDATA/MetaQuotes/Terminal/<id> with an
// "origin.txt" naming the install's folder, so that discovery finds the
// install as a terminal; answers the data folder.
inline std::filesystem::path register_fake_install(const FakeInstall& install, const std::string& appdata,
                                                   const std::string& id) {
  std::filesystem::path data = std::filesystem::path(appdata) / "MetaQuotes" / "Terminal" / id;
  std::filesystem::create_directories(data);
  // UTF-16LE of an ASCII path, as the tests' temporary folders are.
  std::string origin = "\xFF\xFE";
  for (char c : install.dir) origin += std::string{c, '\0'};
  std::ofstream(data / "origin.txt", std::ios::binary | std::ios::trunc) << origin;
  return data;
}

inline std::string fake_run_dir(const FakeInstall& install, int pid) {
  return install.dir + "/runs/" + std::to_string(pid);
}

// Waits (bounded) until the terminal started as `pid` has recorded its run.
inline bool wait_for_fake_run(const FakeInstall& install, int pid,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(fake_run_dir(install, pid) + "/ready")) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::string read_fake_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> read_fake_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the terminal started as `pid` got: its arguments and its configuration file's bytes.
inline std::vector<std::string> fake_run_args(const FakeInstall& install, int pid) {
  return read_fake_lines(fake_run_dir(install, pid) + "/args.txt");
}
inline std::string fake_run_config(const FakeInstall& install, int pid) {
  return read_fake_file(fake_run_dir(install, pid) + "/config.ini");
}

// The arguments of the compiler's last run.
inline std::vector<std::string> fake_compiler_args(const FakeInstall& install) {
  return read_fake_lines(install.dir + "/compiler_args.txt");
}

}  // namespace lrv::testing
