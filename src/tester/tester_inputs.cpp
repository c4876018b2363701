#include "tester/tester_inputs.h"

#include <filesystem>
#include <optional>

#include "lib/text_files.h"
#include "lib/unix_time.h"
#include "platform/io_error.h"
#include "terminal/folder_listing.h"
#include "tester/line_safety.h"
#include "tester/presets.h"
#include "tester/safe_names.h"
#include "tester/set_fields.h"
#include "tester/set_text.h"

namespace lrv::tester {

namespace fs = std::filesystem;

namespace {

// The expert's cached inputs file; none for a name that would leave the folder.
std::optional<fs::path> cached_inputs_path(const std::string& data_dir, const std::string& expert_name) {
  if (!is_safe_relative_name(expert_name)) return std::nullopt;
  return fs::path(tester_profile_folder(data_dir)) / (native_relative_path(expert_name) + ".set");
}

// The newest "{expert}.*.ini" beside the cached inputs file; the first listed
// wins among equal times.
std::optional<fs::path> newest_settings_file(const fs::path& cached) {
  std::string prefix = discovery::path_text(fs::path(cached).replace_extension().filename()) + ".";
  std::optional<fs::path> newest;
  std::uint64_t newest_ms = 0;
  for (const auto& entry : discovery::sorted_entries(cached.parent_path())) {
    std::string file = discovery::path_text(entry.path().filename());
    if (!file.starts_with(prefix) || discovery::extension_of(file) != "ini") continue;
    auto ms = mtime_unix_ms(entry.path());
    if (!ms) continue;
    if (!newest || *ms > newest_ms) {
      newest = entry.path();
      newest_ms = *ms;
    }
  }
  return newest;
}

}  // namespace

std::string tester_profile_folder(const std::string& data_dir) {
  return discovery::path_text(fs::path(data_dir) / "MQL5" / "Profiles" / "Tester");
}

std::vector<EaParam> read_ea_inputs(const std::string& data_dir, const std::string& expert_name) {
  auto cached = cached_inputs_path(data_dir, expert_name);
  if (!cached) return {};
  auto rows = read_set_path(cached->native());
  if (!rows.empty()) return rows;
  auto settings = newest_settings_file(*cached);
  if (!settings) return {};
  auto text = read_text_auto(settings->native(), text_file_size, Links::refuse);
  if (!text) return {};
  return parse_set_text(*text, "TesterInputs");
}

Result<std::string> write_tester_cache_set(const std::string& data_dir, const std::string& expert_name,
                                           const std::vector<EaParamIn>& params) {
  auto cached = cached_inputs_path(data_dir, expert_name);
  if (!cached) return Error{"An expert name must be a path inside the tester profile folder"};
  if (auto error = unsafe_row_error(params)) return Error{*error};
  std::error_code ec;
  fs::create_directories(cached->parent_path(), ec);
  if (ec) return Error{platform::io_error_text(ec)};
  fs::path backup = cached->native() + ".lrvbak";
  if (discovery::is_file(*cached) && !fs::exists(fs::symlink_status(backup, ec))) {
    fs::copy_file(*cached, backup, ec);
  }
  std::string path = discovery::path_text(*cached);
  auto old = read_text_auto(cached->native(), text_file_size, Links::refuse);
  auto written = write_text_utf16le(cached->native(), format_set_keeping_fields(params, old.value_or("")));
  if (!written.ok()) return Error{written.error()};
  return path;
}

}  // namespace lrv::tester
