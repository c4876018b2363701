#include "host/serve/page_settings.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/replace_file.h"

namespace lrv::host {

namespace {

constexpr std::string_view setting_prefix = "lrv.";

bool settings_shape(const nlohmann::json& settings) {
  if (!settings.is_object()) return false;
  for (const auto& [name, value] : settings.items())
    if (!name.starts_with(setting_prefix) || !value.is_string()) return false;
  return true;
}

// A JSON integer that an int holds; a port of any other number is a damaged file.
bool is_int(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<int>::max();
  return value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
         value.get<std::int64_t>() <= std::numeric_limits<int>::max();
}

std::optional<nlohmann::json> read_kept(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json kept = nlohmann::json::parse(text.str(), nullptr, false);
  if (!kept.is_object() || !kept.contains("port") || !is_int(kept["port"]) || !kept.contains("settings") ||
      !settings_shape(kept["settings"]))
    return std::nullopt;
  return kept;
}

}  // namespace

std::optional<std::string> keep_page_settings(const std::string& file, int port, std::string_view body) {
  nlohmann::json settings = nlohmann::json::parse(body, nullptr, false);
  if (!settings_shape(settings)) return "the settings are not an object of texts named lrv.*";
  nlohmann::json kept = {{"port", port}, {"settings", std::move(settings)}};
  std::string text = kept.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  if (auto failure = platform::replace_file(file, text + "\n"))
    return "the settings cannot be kept: " + std::string(std::strerror(failure->error));
  return std::nullopt;
}

std::optional<nlohmann::json> kept_page_settings(const std::string& file, int port) {
  std::optional<nlohmann::json> kept = read_kept(file);
  if (!kept || (*kept)["port"].get<int>() == port) return std::nullopt;
  return std::move((*kept)["settings"]);
}

}  // namespace lrv::host
