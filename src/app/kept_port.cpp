#include "app/kept_port.h"

#include <exception>
#include <filesystem>
#include <string>

#include "lib/own_folder.h"
#include "lib/text_files.h"

namespace lrv {

namespace {

constexpr const char* port_file_name = "serve-port";
constexpr const char* settings_file_name = "page-settings.json";

std::optional<int> read_kept_port(const std::string& file) {
  std::optional<std::string> text = read_regular_file(file, 16);
  if (!text) return std::nullopt;
  try {
    std::size_t used = 0;
    int port = std::stoi(*text, &used);
    if (port < 1 || port > 65535 || text->find_first_not_of("\n", used) != std::string::npos)
      return std::nullopt;
    return port;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<host::ServeMode> serve_on_kept_port(host::CallQueue& queue, const config::AppContext& context,
                                                    std::optional<int> port) {
  const std::string folder = own_folder();
  const std::string settings = folder + "/" + settings_file_name;
  if (port) return std::make_unique<host::ServeMode>(queue, context, *port, settings);
  const std::string port_file = folder + "/" + port_file_name;
  std::optional<int> kept = read_kept_port(port_file);
  std::unique_ptr<host::ServeMode> serve;
  if (kept) {
    try {
      serve = std::make_unique<host::ServeMode>(queue, context, *kept, settings);
    } catch (const std::exception&) {
      // Taken by another program since: a free port, kept from now on.
    }
  }
  if (!serve) serve = std::make_unique<host::ServeMode>(queue, context, 0, settings);
  // A port that cannot be kept only costs the next run its origin; the settings still come back.
  if (serve->port() != kept) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    (void)replace_file(port_file, std::to_string(serve->port()) + "\n");
  }
  return serve;
}

}  // namespace lrv
