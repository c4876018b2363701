#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_check.h"

// Readers that take a path read each input from a file in a folder the run makes for itself.
namespace lrv::fuzzing {

inline std::filesystem::path run_folder(const char* name) {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string("lrv-fuzz-") + name + "-XXXXXX")).string();
  FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
  return folder;
}

inline void write_input(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
  std::filesystem::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);
}

// Every path below `folder`, links not followed.
inline std::set<std::filesystem::path> files_below(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    found.insert(it->path());
  return found;
}

}  // namespace lrv::fuzzing
