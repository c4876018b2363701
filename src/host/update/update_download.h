#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lrv::host {

// What a download reports while it runs, in this order: `started` once (with
// the announced length, if any), `chunk` for every piece received, `finished`
// once the whole file is in.
struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t bytes)> chunk;
  std::function<void()> finished;
};

struct DownloadResult {
  std::string bytes;
  std::string error;  // empty when the whole file arrived
};

// GETs `url` with libcurl: https only, or http too when `allow_http`; follows
// up to five redirects under the same rule; 30 s to connect, a transfer that
// stalls for 60 s ends, and so does one still running after `limit`. A status
// other than 2xx, or more than `max_bytes` (announced or received), is a failure.
DownloadResult download_package(const std::string& url, bool allow_http, std::size_t max_bytes,
                                std::chrono::milliseconds limit, const DownloadEvents& events);

}  // namespace lrv::host
