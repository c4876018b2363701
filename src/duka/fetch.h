#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "duka/feed_client.h"

namespace lrv::duka {

// The result of one feed file fetch.
struct FetchOutcome {
  enum class Kind { body, no_data, error };
  Kind kind = Kind::error;
  std::vector<unsigned char> body;
  std::string error;
  bool network_error = false;  // no attempt got as far as a status
  bool rate_limited = false;   // the feed still answered 429 or 503 at the last attempt
};

using Pause = std::function<void(std::chrono::milliseconds)>;

// GET with the feed's retry rules: up to 4 attempts on transport failures
// ("network: ..."), up to 6 on 429 and 503 ("rate limited (...) after 6
// attempts"), one counter for both; 404 is no data; any other status fails
// at once as "HTTP {status}". Once the session's stop check says stop, no
// attempt or pause follows: it fails with "cancelled".
FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause);

}  // namespace lrv::duka
