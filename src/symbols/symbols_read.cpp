#include "symbols/symbols_read.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "symbols/file_safe_name.h"
#include "symbols/known_symbol.h"
#include "symbols/symbols_export.h"
#include "terminal/common_folder.h"
#include "terminal/exchange_runs.h"

namespace lrv::symbols {

namespace {

namespace fs = std::filesystem;

// Far more than any broker's list; a larger file is no list.
constexpr std::size_t symbol_list_size = std::size_t{32} << 20;

std::string copy_path(const std::string& common, std::string_view login) {
  return common + "/lrv_symbols_" + file_safe_name(login) + ".csv";
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Whether the export run `run` has ended with its list: its done file, written once the list is in
// place, names it.
bool run_done(const std::string& common, std::uint64_t run) {
  return read_run_result(common + "/" + symbols_done_name, run).has_value();
}

// The failure the run's done file names in place of its list ("error=" after its run line).
std::optional<std::string> done_failure(const std::string& common, std::uint64_t run) {
  auto result = read_run_result(common + "/" + symbols_done_name, run);
  if (!result) return std::nullopt;
  return parse_symbol_list(*result).failure;
}

// Whether the list at `path` is still the one the run's done file followed: a later run that
// writes the list (an import) leaves that done file as it was.
bool not_replaced_since_done(const std::string& common, const std::string& path) {
  auto done_at = mtime_unix_ms(common + "/" + symbols_done_name);
  auto list_at = mtime_unix_ms(path);
  return done_at && list_at && *list_at <= *done_at;
}

}  // namespace

std::optional<SymbolList> read_symbols_export(std::uint64_t run,
                                              const std::optional<std::string>& expect_login,
                                              const std::optional<std::string>& terminal_exe) {
  auto chosen = chosen_common_dir(terminal_exe);
  if (!chosen.ok() || !chosen.value()) return std::nullopt;
  const auto& common = chosen.value();
  if (run > 0 && !run_done(*common, run)) return std::nullopt;
  std::string expected = expect_login ? trim_white_space(*expect_login) : std::string();
  bool chosen_terminal = terminal_exe && !terminal_exe->empty();
  std::string list_path = *common + "/lrv_symbols.csv";
  // A chosen terminal reads its own list, never another terminal's export.
  if (chosen_terminal) list_path = terminal_symbol_list(*common, *terminal_exe).value_or(list_path + ".none");

  // A saved copy stands in for the export only when it is as new as the
  // run, so a refresh waits for the fresh export instead.
  std::string path = list_path;
  std::optional<std::uint64_t> mtime;
  bool from_copy = false;
  if (!expected.empty()) {
    std::string copy = copy_path(*common, expected);
    auto copy_mtime = is_regular_file(copy) ? mtime_unix_ms(copy) : std::nullopt;
    if (copy_mtime && *copy_mtime >= run) {
      path = copy;
      mtime = copy_mtime;
      from_copy = true;
    }
  }
  if (!from_copy) {
    mtime = mtime_unix_ms(path);
    if (!mtime || (run > 0 && !not_replaced_since_done(*common, path))) return std::nullopt;
  }

  auto bytes = read_regular_file(path, symbol_list_size, Links::refuse);
  if (!bytes) return std::nullopt;
  SymbolList list = parse_symbol_list(*bytes);
  list.mtime_ms = *mtime;
  if (!expected.empty() && (!list.login || *list.login != expected)) return std::nullopt;
  if (list.login && !from_copy) replace_file(copy_path(*common, *list.login), *bytes);
  if (list.server && !list.symbols.empty()) {
    write_known_symbol(*list.server, list.symbols.front().name, terminal_exe);
  }
  return list;
}

Result<std::optional<SymbolList>> symbols_export_answer(std::uint64_t run,
                                                        const std::optional<std::string>& expect_login,
                                                        const std::optional<std::string>& terminal_exe) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  auto list = read_symbols_export(run, expect_login, terminal_exe);
  if (!list) {
    // a failure names no login, so an expected one never matches it
    auto plain = read_symbols_export(run, std::nullopt, terminal_exe);
    if (plain && plain->failure) return Error{*plain->failure};
    auto common = chosen_common_dir(terminal_exe);
    if (run > 0 && common.ok() && common.value()) {
      if (auto failure = done_failure(*common.value(), run))
        return Error{"the terminal exited without writing its symbol list: " + *failure};
      if (run_exited_unfinished(*common.value(), symbols_done_name, run, terminal_exe))
        return Error{"the terminal exited without writing its symbol list"};
    }
    return std::optional<SymbolList>{};
  }
  if (list->failure) return Error{*list->failure};
  return list;
}

std::uint64_t clear_symbols_cache(const std::optional<std::string>& terminal_exe) {
  auto chosen = chosen_common_dir(terminal_exe);
  if (!chosen.ok() || !chosen.value()) return 0;
  const auto& common = chosen.value();
  std::error_code ec;
  std::uint64_t count = fs::remove(*common + "/lrv_symbols.csv", ec) ? 1 : 0;
  std::vector<fs::path> names;
  fs::directory_iterator it(*common, ec);
  if (ec) return count;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    bool known = name.starts_with("lrv_known_") && name.ends_with(".txt");
    bool copy = name.starts_with("lrv_symbols_") && name.ends_with(".csv");
    if (known || copy) names.push_back(it->path());
  }
  for (const fs::path& path : names) {
    std::error_code rm;
    if (fs::is_directory(path, rm)) continue;
    if (fs::remove(path, rm) && !rm) ++count;
  }
  return count;
}

Result<std::uint64_t> clear_symbols_answer(const std::optional<std::string>& terminal_exe) {
  if (auto unchosen = unchosen_terminal_error(terminal_exe)) return Error{*unchosen};
  return clear_symbols_cache(terminal_exe);
}

}  // namespace lrv::symbols
