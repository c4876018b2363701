/*
 * Gives a test a throwaway home by pointing HOME and XDG_CONFIG_HOME at a new directory under
 * /tmp. The constructor saves both variables before it changes them, and the destructor restores
 * them and deletes the tree. The environment belongs to the whole process, so two of these objects
 * may nest but must not overlap in any other way.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lrv::testing {

// A home folder of the test's own, with Documents, Desktop and Downloads;
// HOME and XDG_CONFIG_HOME point into it until the object goes.
class TempHome {
 public:
  TempHome() {
    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/lrv-home-XXXXXX";
    root_ = mkdtemp(tmpl);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* v = getenv(name);
      // nullopt records a variable that was unset, which differs from one set to an empty string.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/.config").c_str(), 1);
    for (const char* dir : {"Documents", "Desktop", "Downloads", ".config"})
      std::filesystem::create_directories(root_ + "/" + dir);
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string documents() const { return root_ + "/Documents"; }
  std::string desktop() const { return root_ + "/Desktop"; }
  std::string downloads() const { return root_ + "/Downloads"; }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lrv::testing
