#include "maintenance_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "duka/calendar/calendar.h"

namespace lrv::duka::testing {

void write_raw(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> counted(uint32_t count, std::size_t body) {
  std::vector<unsigned char> bytes(4 + body, 0);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
  return bytes;
}

int64_t utc(int64_t year, int month, int day, int hour, int minute, int second) {
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int run_unprivileged(const std::filesystem::path& owned, const std::function<int()>& body) {
  constexpr uid_t nobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(owned))
      if (::lchown(e.path().c_str(), nobody, nobody) != 0) return 101;
    if (::chown(owned.c_str(), nobody, nobody) != 0) return 101;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(102);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 103;
  return WEXITSTATUS(status);
}

}  // namespace lrv::duka::testing
