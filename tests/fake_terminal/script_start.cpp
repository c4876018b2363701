#include "script_start.h"

#include <cstdlib>
#include <fstream>

namespace lrv::fake {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool config_runs_script(const std::string& config_path, const std::string& name) {
  if (config_path.empty()) return false;
  std::string bytes = read_bytes(config_path);
  std::string ascii;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) ascii += bytes[i];
  return ascii.find("\r\nScript=LRV\\" + name + "\r\n") != std::string::npos;
}

bool script_compiled(const FakeSettings& settings, const std::string& name) {
  std::string data_dir = settings.text("data_dir", "");
  return data_dir.empty() || fs::exists(fs::path(data_dir) / "MQL5" / "Scripts" / "LRV" / (name + ".ex5"));
}

namespace {

// The value of the build's "key=" line; none without a "data_dir" setting or such a line.
std::optional<std::string> build_note(const FakeSettings& settings, const std::string& name,
                                      const std::string& key) {
  std::string data_dir = settings.text("data_dir", "");
  if (data_dir.empty()) return std::nullopt;
  std::string build = read_bytes(fs::path(data_dir) / "MQL5" / "Scripts" / "LRV" / (name + ".ex5"));
  size_t at = build.find("\n" + key + "=");
  if (at == std::string::npos) return std::nullopt;
  at += key.size() + 2;
  return build.substr(at, build.find('\n', at) - at);
}

}  // namespace

CodePage script_code_page(const FakeSettings& settings, const std::string& name) {
  auto page = build_note(settings, name, "codepage");
  return page ? code_page_named(*page) : CodePage::utf8;
}

long script_note(const FakeSettings& settings, const std::string& name, const std::string& key,
                 long fallback) {
  auto note = build_note(settings, name, key);
  return note ? std::atol(note->c_str()) : fallback;
}

std::optional<fs::path> fake_common_dir() {
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return std::nullopt;
  return fs::path(appdata) / "MetaQuotes" / "Terminal" / "Common" / "Files";
}

}  // namespace lrv::fake
