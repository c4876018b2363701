#include "symbols/broker_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "lib/text_codec.h"
#include "lib/unix_time.h"
#include "terminal/any_case_names.h"
#include "tester/safe_names.h"

namespace lrv::symbols {

namespace {

namespace fs = std::filesystem;

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_name_char(unsigned char c) {
  return is_letter(c) || (c >= '0' && c <= '9') ||
         std::string_view("#&+-._").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string shown(const fs::path& path) { return utf8_lossy(path.string()); }

// The entries of a folder in listing order; none when it cannot be listed.
std::optional<std::vector<fs::directory_entry>> list_folder(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  return entries;
}

// Newest first by modification time (0 when unknown), listing order kept among equals.
void sort_newest_first(std::vector<fs::path>& paths) {
  std::vector<std::pair<std::uint64_t, fs::path>> keyed;
  for (const fs::path& p : paths) keyed.emplace_back(mtime_unix_ms(p.string()).value_or(0), p);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  paths.clear();
  for (auto& [key, p] : keyed) paths.push_back(std::move(p));
}

void add_server_symbol_files(const fs::path& server_dir, std::vector<fs::path>& candidates) {
  for (const char* name : {"symbols.raw", "symbols.dat"}) {
    std::error_code ec;
    if (fs::is_regular_file(server_dir / name, ec)) candidates.push_back(server_dir / name);
  }
  auto entries = list_folder(server_dir / "Symbols");
  if (!entries) return;
  std::vector<fs::path> files;
  for (const auto& entry : *entries) {
    std::error_code ec;
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  sort_newest_first(files);
  candidates.insert(candidates.end(), files.begin(), files.end());
}

void append_dump(std::string& report, const fs::path& path, const std::string& bytes) {
  report += "\n=== DUMP " + shown(path) + " (" + std::to_string(bytes.size()) + " bytes shown) ===\n";
  for (size_t row = 0; row < bytes.size(); row += 32) {
    std::string hex, text;
    for (size_t i = row; i < std::min(row + 32, bytes.size()); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      char pair[4];
      std::snprintf(pair, sizeof pair, "%02x", c);
      if (i > row) hex += ' ';
      hex += pair;
      text += (c >= 0x21 && c <= 0x7E) ? static_cast<char>(c) : '.';
    }
    report += hex + "  |" + text + "\n";
  }
}

}  // namespace

std::vector<std::string> scan_symbol_names(std::string_view bytes) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  size_t n = bytes.size();
  size_t p = 0;
  while (p < n) {
    if (!is_letter(static_cast<unsigned char>(bytes[p]))) {
      ++p;
      continue;
    }
    size_t e = p;
    while (e < n && e - p < 24 && is_name_char(static_cast<unsigned char>(bytes[e]))) ++e;
    if (e - p < 2 || e >= n || bytes[e] != '\0') {
      p = std::max(e, p + 1);
      continue;
    }
    std::string name(bytes.substr(p, e - p));
    if (is_letter(static_cast<unsigned char>(name[1])) && seen.insert(name).second) {
      names.push_back(name);
      if (names.size() == 8) break;
    }
    p = e + 1;
  }
  return names;
}

std::optional<std::string> read_file_head(const std::string& path, std::size_t limit) {
  // Opened without waiting: a FIFO or device in the terminal's folders is passed over.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes(limit, '\0');
  size_t filled = 0;
  while (filled < limit) {
    ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

std::string debug_broker_symbols(const std::string& data_dir, const std::string& server) {
  std::string named = trim_white_space(server);
  if (!tester::is_safe_file_name(named)) named.clear();
  fs::path bases = child_any_case(data_dir, "bases");
  std::string report = "bases: " + shown(bases) + "\n";

  auto entries = list_folder(bases);
  if (!entries) {
    report += "  (bases dir not found)\n";
  } else {
    for (const auto& entry : *entries) {
      report += "  dir: " + shown(entry.path().filename()) + "\n";
      auto inner = list_folder(entry.path());
      if (!inner) continue;
      for (const auto& item : *inner) {
        std::error_code ec;
        auto size = fs::file_size(item.path(), ec);
        report +=
            "      " + shown(item.path().filename()) + " (" + std::to_string(ec ? 0 : size) + " bytes)\n";
      }
    }
  }

  std::vector<fs::path> candidates;
  if (!named.empty()) add_server_symbol_files(bases / named, candidates);
  if (auto again = list_folder(bases)) {
    std::vector<fs::path> servers;
    for (const auto& entry : *again) {
      std::error_code ec;
      if (entry.is_directory(ec)) servers.push_back(entry.path());
    }
    sort_newest_first(servers);
    for (const fs::path& dir : servers) add_server_symbol_files(dir, candidates);
  }
  std::vector<fs::path> unique;
  for (const fs::path& p : candidates) {
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  }

  report += "\ncandidate files tried: " + std::to_string(unique.size()) + "\n";
  for (const fs::path& p : unique) {
    auto head = read_file_head(p.string(), 262'144);
    if (!head) continue;
    auto names = scan_symbol_names(*head);
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    report += "  " + shown(p) + " -> " + std::to_string(names.size()) + " names: " + joined + "\n";
  }

  if (!named.empty()) {
    fs::path server_dir = bases / named;
    std::vector<fs::path> dumps{server_dir / "tickers.dat"};
    if (auto symbols = list_folder(server_dir / "Symbols")) {
      for (const auto& entry : *symbols) {
        std::string name = entry.path().filename().string();
        if (name.size() >= 8 && name.starts_with("symbols-")) dumps.push_back(entry.path());
      }
    }
    for (const fs::path& p : dumps) {
      if (auto head = read_file_head(p.string(), 1024)) append_dump(report, p, *head);
    }
  }
  return report;
}

}  // namespace lrv::symbols
