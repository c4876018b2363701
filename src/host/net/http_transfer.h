#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lrv::host {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it goes on the wire (no redirect is followed here).
struct HttpExchange {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
};

struct HttpReply {
  std::string error;  // empty when an answer arrived
  long status = 0;
  std::string status_text;
  HeaderList headers;  // names in lowercase, in the order received
  std::string body;
  std::string redirect_url;  // the absolute Location of a 3xx answer
};

// How long a transfer may take and how large its answer body may grow.
struct TransferLimits {
  std::chrono::milliseconds total{120'000};
  std::size_t max_body = std::size_t{256} << 20;
};

inline constexpr std::string_view answer_too_large = "answer too large";

// Sends the request with libcurl: http and https only, TLS verification on,
// no redirects, 30 s to connect, and a stalled transfer (no byte for 60 s)
// ends, as does one that passes the limits: a body larger than max_body, or
// announced so, fails with answer_too_large.
HttpReply perform_exchange(const HttpExchange& exchange, const TransferLimits& limits = {});

// Whether libcurl reads the same scheme, host, port and no user info from the
// URL as the scope check did, so that what was checked is what is fetched.
bool curl_reads_same(const std::string& url);

}  // namespace lrv::host
