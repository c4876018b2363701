#include "config/app_context.h"

#include "config/window_icon.h"

namespace lrv::config {

namespace {

constexpr const char* update_endpoint =
    "https://cloud.lorvane.studio/api/studio/updates/{{target}}/{{arch}}/{{current_version}}";

// The public half of the release-signing key, key id 4B900338AEAA3129.
constexpr const char* update_pubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDRCOTAwMzM4QUVBQTMxMjkKUldRcE1hcXVPQU9RUzU0YXFl"
    "UFUvdnBPRzZML3IyZVJDM0Y4bzJ1MThHSVBFbGR6YkJMNjBBT3cK";

}  // namespace

AppContext build_app_context(const PackedFiles& page_files) {
  return AppContext{
      .identity = {.product_name = "Lorvane Studio", .version = "0.2.6", .identifier = "com.lorvane.studio"},
      .window = {.label = "main",
                 .url = "index.html",
                 .title = "Lorvane Studio",
                 .width = 1440,
                 .height = 900,
                 .min_width = 1024,
                 .min_height = 700,
                 .maximized = true,
                 .resizable = true,
                 .decorations = true,
                 .drag_drop_enabled = false},
      .package = {.name = "Lorvane Studio",
                  .major = 0,
                  .minor = 2,
                  .patch = 6,
                  .authors = "you",
                  .description = "A workbench for MetaTrader 5 strategy-tester backtests",
                  .program_name = "lrv-tester"},
      .updater = {.endpoints = {update_endpoint}, .pubkey = update_pubkey},
      .window_icon = &window_icon(),
      .page_files = page_files,
      .grants = &app_grants(),
  };
}

}  // namespace lrv::config
