#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "host/service_registry.h"
#include "host/services/event_channels.h"
#include "host/services/own_executable.h"
#include "host/services/resource_table.h"

namespace lrv::host {

struct UpdaterOptions {
  // The file an install replaces: the program's own, resolved at start.
  std::string executable = own_executable_path();
  std::size_t max_package_bytes = std::size_t{256} << 20;
  std::shared_ptr<ResourceTable> resources = shared_resources();
  std::shared_ptr<EventChannels> channels = shared_channels();
  // How long a package download may take in all, however steadily it comes.
  std::chrono::milliseconds download_limit = std::chrono::minutes(15);
};

// "updater": the program's self-update. Its endpoint and key come from the
// application context when the host is built (LRV_UPDATE_URL and
// LRV_UPDATE_PUBKEY as update_source.h says).
//   check {} -> null when the update host answers 204 or offers no newer
//     version, else {rid, version, currentVersion, notes, date}; the rid names the update.
//   download {rid, channel} -> null: fetches the package, reporting
//     {"event":"Started","contentLength":n|null}, {"event":"Progress","chunkLength":n}
//     and {"event":"Finished"} on the channel, verifies its minisign
//     signature, whose trusted comment must name the offered version and
//     this platform, and keeps the verified bytes with the update.
//   install {rid} -> null: puts the kept bytes in place of the program file.
//   download_and_install {rid, channel} -> null: both, the bytes verified being the bytes installed.
// Neither takes bytes from the page; one download or install runs at a time.
// When the host is built, the updater removes what an install cut short left
// beside the program file.
HostService make_updater_service(UpdaterOptions options = {});

}  // namespace lrv::host
