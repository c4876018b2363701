#include "fake_settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

namespace lrv::fake {

std::string FakeSettings::text(const std::string& key, const std::string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

long FakeSettings::number(const std::string& key, long fallback) const {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  try {
    return std::stol(it->second);
  } catch (...) {
    return fallback;
  }
}

std::string program_path() {
  char buf[4096];
#ifdef _WIN32
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return n == 0 || n >= sizeof buf ? std::string() : std::string(buf, n);
#else
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n <= 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
#endif
}

std::string program_dir() {
  std::string path = program_path();
  auto slash = path.find_last_of(path_separators);
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

FakeSettings load_settings(const std::string& dir) {
  FakeSettings settings;
  std::ifstream in(dir + "/fake_terminal.conf");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    settings.values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) return false;
  }
#ifdef _WIN32
  // A Windows rename does not replace the file.
  return MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(temp.c_str(), path.c_str()) == 0;
#endif
}

}  // namespace lrv::fake
