#include "host/services/process_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/service_args.h"

namespace lrv::host {

namespace {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t pos = 0; pos < raw.size();) {
    std::size_t end = raw.find('\0', pos);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(pos, end - pos));
    pos = end + 1;
  }
  return args;
}

// The new program must not inherit this one's sockets (a fixed serve port
// would still be taken) or files.
void close_on_exec_all() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  closedir(dir);
}

Answer restart(const std::string& executable) {
  if (executable.empty()) return failure("cannot restart: the program's own path is not known");
  std::vector<std::string> args = own_arguments();
  if (args.empty()) return failure("cannot restart: the program's arguments are not readable");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  close_on_exec_all();
  execv(executable.c_str(), argv.data());
  return failure(std::string("cannot restart: ") + std::strerror(errno));
}

}  // namespace

HostService make_process_service(std::string executable) {
  return {"process",
          [executable](std::string_view op, const nlohmann::json&, const CallContext&) {
            if (op == "restart") return restart(executable);
            return failure(not_supported("process", op));
          },
          {}};
}

}  // namespace lrv::host
