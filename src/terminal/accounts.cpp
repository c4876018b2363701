#include "terminal/accounts.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "terminal/folder_listing.h"

namespace lrv::discovery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view marker = "': authorized on ";
constexpr std::uint64_t recent_ms = 5'184'000'000;
constexpr std::size_t fallback_count = 5;
// Only the end of a journal is read, so that a huge one costs little.
constexpr std::size_t journal_tail_size = std::size_t{4} << 20;

}  // namespace

std::optional<std::pair<std::string, std::string>> account_in_line(std::string_view line) {
  auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at;
  while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') --start;
  std::string login(line.substr(start, at - start));
  if (login.empty()) return std::nullopt;
  std::string_view rest = line.substr(at + marker.size());
  rest = rest.substr(0, rest.find(" through"));
  std::string server = trim_white_space(rest);
  if (server.empty()) return std::nullopt;
  return std::pair(std::move(login), std::move(server));
}

std::vector<AccountEntry> list_accounts_at(const std::string& data_dir, std::uint64_t now_ms) {
  std::map<std::pair<std::string, std::string>, std::uint64_t> seen;
  for (const auto& entry : sorted_entries(fs::path(data_dir) / "logs")) {
    if (extension_of(path_text(entry.path().filename())) != "log") continue;
    std::uint64_t time = mtime_unix_ms(entry.path().native()).value_or(0);
    auto text = read_utf16_tail(entry.path().native(), 0, journal_tail_size, Links::refuse);
    if (!text) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      auto lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (auto account = account_in_line(line)) {
        auto& last = seen[*account];
        last = std::max(last, time);
      }
    }
  }
  std::vector<AccountEntry> accounts;
  for (auto& [key, time] : seen) accounts.push_back({key.first, key.second, time});
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const auto& a, const auto& b) { return a.last_seen_ms > b.last_seen_ms; });
  std::uint64_t bound = now_ms > recent_ms ? now_ms - recent_ms : 0;
  std::vector<AccountEntry> recent;
  for (const auto& a : accounts) {
    if (a.last_seen_ms >= bound) recent.push_back(a);
  }
  if (!recent.empty()) return recent;
  if (accounts.size() > fallback_count) accounts.resize(fallback_count);
  return accounts;
}

std::vector<AccountEntry> list_accounts(const std::string& data_dir) {
  return list_accounts_at(data_dir, now_unix_ms());
}

}  // namespace lrv::discovery
