#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/grants.h"
#include "config/packed_files.h"

namespace lrv::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool maximized;
  bool resizable;
  bool decorations;
  bool drag_drop_enabled;
};

struct PackageRecord {
  std::string name;
  int major;
  int minor;
  int patch;
  std::string authors;
  std::string description;
  std::string program_name;
};

// The self-update service's settings: where it asks for a newer version (the
// path holds {{target}}, {{arch}} and {{current_version}}), and the Base64 of
// the minisign public-key file whose key must have signed an update.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

inline constexpr int icon_size = 32;
using WindowIcon = std::array<unsigned char, icon_size * icon_size * 4>;

// The one record the host reads; built once at start, never changed.
struct AppContext {
  Identity identity;
  WindowConfig window;
  PackageRecord package;
  UpdaterSettings updater;
  const WindowIcon* window_icon;
  PackedFiles page_files;
  const Grants* grants = &app_grants();
};

AppContext build_app_context(const PackedFiles& page_files);

}  // namespace lrv::config
