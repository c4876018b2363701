#include "duka/cache/default_dir.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "duka/text_checks.h"
#include "platform/io_error.h"

namespace lrv::duka {

namespace {

std::optional<std::filesystem::path> usable_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !valid_utf8(value)) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> documents_under(const std::optional<std::filesystem::path>& home) {
  if (!home) return std::nullopt;
  std::error_code ec;
  auto documents = *home / "Documents";
  if (std::filesystem::is_directory(documents, ec)) return documents;
  return std::nullopt;
}

}  // namespace

Outcome<std::filesystem::path> default_cache_dir() {
  const auto profile = usable_variable("USERPROFILE");
  const auto home = usable_variable("HOME");
  auto base = documents_under(profile);
  if (!base) base = documents_under(home);
  if (!base) base = profile ? profile : home;
  if (!base) return Outcome<std::filesystem::path>::fail("cannot resolve home/documents dir");
  auto dir = *base / "LorvaneStudio" / "DukascopyData";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Outcome<std::filesystem::path>::fail(platform::io_error_text(ec));
  return {std::move(dir), {}};
}

}  // namespace lrv::duka
