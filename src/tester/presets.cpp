#include "tester/presets.h"

#include <filesystem>

#include "lib/text_codec.h"
#include "lib/text_files.h"
#include "platform/io_error.h"
#include "terminal/folder_listing.h"
#include "tester/line_safety.h"
#include "tester/safe_names.h"
#include "tester/set_text.h"

namespace lrv::tester {

namespace fs = std::filesystem;

namespace {

// The name trimmed, then without every trailing ".set".
std::string bare_set_name(const std::string& name) {
  std::string bare = trim_white_space(name);
  while (bare.ends_with(".set")) bare.resize(bare.size() - 4);
  return bare;
}

}  // namespace

std::string preset_folder(const std::string& data_dir) {
  return discovery::path_text(fs::path(data_dir) / "MQL5" / "Presets");
}

std::vector<EaParam> read_preset(const std::string& data_dir, const std::string& name) {
  if (!is_safe_file_name(name + ".set")) return {};
  return read_set_path(discovery::path_text(fs::path(preset_folder(data_dir)) / (name + ".set")));
}

std::vector<std::string> list_presets(const std::string& data_dir) {
  std::vector<std::string> names;
  for (const auto& entry : discovery::sorted_entries(preset_folder(data_dir))) {
    std::string file = discovery::path_text(entry.path().filename());
    if (discovery::extension_of(file) == "set") names.emplace_back(discovery::stem_of(file));
  }
  discovery::sort_by_key(names, [](const std::string& n) { return n; });
  return names;
}

Result<std::string> save_preset(const std::string& data_dir, const std::string& name,
                                const std::vector<EaParamIn>& params) {
  if (auto error = unsafe_row_error(params)) return Error{*error};
  std::error_code ec;
  fs::path folder = preset_folder(data_dir);
  fs::create_directories(folder, ec);
  if (ec) return Error{platform::io_error_text(ec)};
  std::string bare = bare_set_name(name);
  if (bare.empty()) return Error{"Empty set name"};
  if (!is_safe_file_name(bare))
    return Error{"A set name may not hold \"/\", \"\\\" or NUL, nor be \".\" or \"..\""};
  std::string path = discovery::path_text(folder / (bare + ".set"));
  auto written = write_text_utf16le(path, format_set_text(params));
  if (!written.ok()) return Error{written.error()};
  return path;
}

std::vector<EaParam> read_set_path(const std::string& path) {
  auto text = read_text_auto(path, text_file_size, Links::refuse);
  if (!text) return {};
  return parse_set_text(*text);
}

Result<std::nullptr_t> save_set_path(const std::string& path, const std::vector<EaParamIn>& params) {
  if (auto error = unsafe_row_error(params)) return Error{*error};
  return write_text_utf16le(path, format_set_text(params));
}

}  // namespace lrv::tester
