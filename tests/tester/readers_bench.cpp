// Benchmark (run by hand, not a test): the readers of outside files on the hostile sizes that a
// terminal's expert can leave. A tester status over a 1 GiB tester log (the anchor: 15.9 s and
// 4.3 GB per poll when the whole log was read) and accounts over 1.2 GiB of journals (anchor
// 4.1 s). Each case runs in a child process and shows its time and peak memory. The logs are
// sparse files, so they take no disk space.
//   readers_bench
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/text_codec.h"
#include "terminal/accounts.h"
#include "tester/backtest_status.h"

namespace {

namespace fs = std::filesystem;

// A sparse file of `size` bytes that ends with the UTF-16LE text.
void sparse_log(const fs::path& path, std::uintmax_t size, const std::string& last) {
  fs::create_directories(path.parent_path());
  std::string bytes = lrv::encode_utf16le(last);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fclose(f);
  }
  fs::resize_file(path, size - bytes.size());
  std::FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void measure(const char* name, const char* anchor, const std::function<void()>& work) {
  pid_t child = fork();
  if (child == 0) {
    auto start = std::chrono::steady_clock::now();
    work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-40s %8.3f s %8.1f MB   (anchor %s)\n", name, seconds, usage.ru_maxrss / 1024.0, anchor);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lrv-readers-bench-XXXXXX";
  fs::path root = mkdtemp(pattern);
  fs::path data = root / "MetaQuotes" / "Terminal" / "ABCDEF";
  setenv("APPDATA", root.c_str(), 1);
  sparse_log(data / "Tester" / "logs" / "20250203.log", std::uintmax_t{1} << 30,
             "\r\nTester\tTest passed\r\n");
  for (int day = 1; day <= 3; ++day)
    sparse_log(data / "logs" / ("2025020" + std::to_string(day) + ".log"), std::uintmax_t{400} << 20,
               "\r\nNetwork\t'123': authorized on Demo through access point 1\r\n");

  measure("backtest_status, 1 GiB tester log", "15.9 s, 4.3 GB", [&] {
    auto s = lrv::tester::backtest_status(0x7ffffffe, data.string(), 0);
    if (!s.test_finished) std::printf("the log's end was not seen\n");
  });
  measure("list_accounts, 3 journals of 400 MiB", "4.1 s", [&] {
    if (lrv::discovery::list_accounts_at(data.string(), 0).empty()) std::printf("no account seen\n");
  });
  fs::remove_all(root);
  return 0;
}
