#include "tester/backtest_status.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/process.h"
#include "platform/wine_prefix.h"
#include "terminal/folder_listing.h"
#include "terminal/started_runs.h"
#include "terminal/terminal_roots.h"

namespace lrv::tester {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t tail_lines = 15;
constexpr std::size_t tail_bytes = std::size_t{256} << 10;
// How much of a report's end is read for its closing tag (white space may follow it).
constexpr std::streamoff report_end_bytes = 256;
// How long a live terminal may take before its tester logs anything of the test.
constexpr std::uint64_t tester_start_limit_ms = 180'000;

// The log files of the tester log folders, in folder and listing order.
template <class Visit>
void each_tester_log(const std::string& data_dir, Visit visit) {
  for (const auto& folder : tester_log_folders(data_dir)) {
    for (const auto& entry : discovery::sorted_entries(folder)) {
      if (discovery::extension_of(discovery::path_text(entry.path().filename())) != "log") continue;
      visit(entry);
    }
  }
}

std::optional<std::uintmax_t> size_of(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// The data folder's own name, trailing separators ignored.
std::string last_component(const std::string& data_dir) {
  fs::path p(data_dir);
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p.filename().native();
}

// The ASCII text of a file's last bytes; a UTF-16LE unit outside ASCII reads as '?'.
std::string ascii_end(std::ifstream& in, bool utf16) {
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  std::streamoff from = std::max<std::streamoff>(utf16 ? 2 : 0, size - report_end_bytes);
  if (utf16 && from % 2 != 0) ++from;
  if (size <= from) return {};
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  in.seekg(from);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (!utf16) return bytes;
  std::string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?';
  return text;
}

}  // namespace

bool report_closes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char mark[2] = {};
  in.read(mark, 2);
  const bool utf16 = in.gcount() == 2 && mark[0] == '\xff' && mark[1] == '\xfe';
  in.clear();
  std::string end = ascii_end(in, utf16);
  while (!end.empty() && std::isspace(static_cast<unsigned char>(end.back()))) end.pop_back();
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end.ends_with("</html>") || end.ends_with("</workbook>");
}

std::vector<std::string> tester_log_folders(const std::string& data_dir) {
  std::vector<std::string> folders = {discovery::path_text(fs::path(data_dir) / "Tester" / "logs")};
  // A portable terminal keeps its agents in its own Tester folder.
  for (const auto& entry : discovery::sorted_entries(fs::path(data_dir) / "Tester")) {
    if (discovery::path_text(entry.path().filename()).starts_with("Agent-")) {
      folders.push_back(discovery::path_text(entry.path() / "logs"));
    }
  }
  const char* appdata = std::getenv("APPDATA");
  std::string name = last_component(data_dir);
  if (appdata && utf8_lossy(appdata) != appdata) return folders;
  std::optional<std::string> roaming;
  if (appdata) {
    roaming = appdata;
  } else if (auto prefix = platform::wine_prefix_of(data_dir)) {
    roaming = prefix_roaming_folder(*prefix);
  }
  if (!roaming || name.empty()) return folders;
  fs::path agents = fs::path(*roaming) / "MetaQuotes" / "Tester" / name;
  for (const auto& entry : discovery::sorted_entries(agents)) {
    if (discovery::path_text(entry.path().filename()).starts_with("Agent-")) {
      folders.push_back(discovery::path_text(entry.path() / "logs"));
    }
  }
  return folders;
}

std::optional<std::string> newest_tester_log(const std::string& data_dir, std::uint64_t since_ms) {
  std::optional<std::string> newest;
  std::uint64_t newest_ms = 0;
  each_tester_log(data_dir, [&](const fs::directory_entry& entry) {
    auto ms = mtime_unix_ms(entry.path().native());
    if (!ms || *ms < since_ms) return;
    if (!newest || *ms > newest_ms) {
      newest = discovery::path_text(entry.path());
      newest_ms = *ms;
    }
  });
  return newest;
}

LogSizes tester_log_sizes(const std::string& data_dir) {
  LogSizes sizes;
  each_tester_log(data_dir, [&](const fs::directory_entry& entry) {
    if (auto size = size_of(entry.path().native())) sizes[discovery::path_text(entry.path())] = *size;
  });
  return sizes;
}

std::optional<std::string> tester_log_text(const std::string& path, std::uint64_t from) {
  return read_utf16_tail(path, from, tail_bytes, Links::refuse);
}

std::string tester_log_tail(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(rest);
      break;
    }
    std::string_view line = rest.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(lf + 1);
  }
  std::size_t first = lines.size() > tail_lines ? lines.size() - tail_lines : 0;
  std::string tail;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) tail += "\n";
    tail += lines[i];
  }
  return tail;
}

std::optional<std::string> find_tester_report(const std::string& data_dir, std::uint64_t since_ms) {
  for (const auto& entry : discovery::sorted_entries(data_dir)) {
    std::string file = discovery::path_text(entry.path().filename());
    auto ext = discovery::extension_of(file);
    if (discovery::stem_of(file) != "lrv_report" || !(ext == "html" || ext == "htm" || ext == "xml"))
      continue;
    if (!discovery::is_file(entry.path())) continue;
    auto ms = mtime_unix_ms(entry.path().native());
    if (!ms || *ms < since_ms) continue;
    return discovery::path_text(fs::path(data_dir) / entry.path().filename());
  }
  return std::nullopt;
}

BacktestStatus backtest_status_at(std::uint32_t pid, const std::string& data_dir, std::uint64_t started_at_ms,
                                  std::uint64_t now_ms) {
  BacktestStatus status;
  // A recorded run is its own process only (a reused pid is not the run).
  auto run = started_run_of(data_dir);
  if (run && run->pid > 0 && static_cast<std::uint32_t>(run->pid) == pid) {
    status.running = started_run_lives(*run);
  } else {
    status.running = pid <= 0x7fffffffu && platform::process_running(static_cast<int>(pid));
  }
  if (auto log = newest_tester_log(data_dir, started_at_ms)) {
    if (auto text = tester_log_text(*log, run_log_start(pid, data_dir, *log))) {
      status.log_tail = tester_log_tail(*text);
      status.test_finished = status.log_tail->find("Test passed") != std::string::npos ||
                             status.log_tail->find("final balance") != std::string::npos;
    }
  }
  auto report = find_tester_report(data_dir, started_at_ms);
  if (report && status.running && !report_closes(*report)) report.reset();
  status.found_report = report;
  bool logged = status.log_tail && !status.log_tail->empty();
  if (status.running && !report && !logged && now_ms >= started_at_ms + tester_start_limit_ms) {
    status.slow_start =
        "The strategy tester has not started within " + std::to_string(tester_start_limit_ms / 60000) +
        " minutes (the terminal may be waiting for a password, an unknown symbol or a "
        "dialog, or updating itself); the test goes on and its report is stored when it comes";
  }
  return status;
}

BacktestStatus backtest_status(std::uint32_t pid, const std::string& data_dir, std::uint64_t started_at_ms) {
  return backtest_status_at(pid, data_dir, started_at_ms, now_unix_ms());
}

}  // namespace lrv::tester
