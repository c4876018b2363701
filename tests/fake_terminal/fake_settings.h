#pragma once

#include <map>
#include <string>
#include <vector>

namespace lrv::fake {

// The settings a test gives the fake programs: key=value lines in
// "fake_terminal.conf" beside the program.
struct FakeSettings {
  std::map<std::string, std::string> values;

  std::string text(const std::string& key, const std::string& fallback) const;
  long number(const std::string& key, long fallback) const;
};

// The separators of the running program's paths.
#ifdef _WIN32
inline constexpr const char* path_separators = "\\/";
#else
inline constexpr const char* path_separators = "/";
#endif

// The running program's path (its copy, not the build output) and folder.
std::string program_path();
std::string program_dir();

FakeSettings load_settings(const std::string& dir);

// The data folder a terminal keys on its own install folder: the install
// folder itself when started with "/portable", else under APPDATA
// MetaQuotes\Terminal\ and the upper-case hex MD5 of the install folder's
// path, upper-cased, in UTF-16LE (holding an "origin.txt" with that path).
// Empty without APPDATA.
std::string terminal_data_folder(const std::string& install_dir, const std::vector<std::string>& args);

// Sets "data_dir" to terminal_data_folder unless the test gave one.
void choose_data_folder(FakeSettings& settings, const std::vector<std::string>& args);

// Writes the whole file; false when it cannot be written.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace lrv::fake
