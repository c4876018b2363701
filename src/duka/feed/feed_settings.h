#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "duka/calendar/feed_span.h"
#include "duka/feed/throttle.h"

namespace lrv::duka {

// The production feed address; LRV_FEED_URL replaces it.
inline constexpr const char* production_feed_url = "https://datafeed.dukascopy.com/datafeed";

inline constexpr const char* feed_user_agent = "LorvaneStudio/1.0";

// How long a transfer may stall (no byte, waiting for the answer included) before it fails; the
// feed's answers can take up to 40 s to begin. A whole transfer has no limit.
inline constexpr std::chrono::milliseconds download_timeout{60000};
inline constexpr std::chrono::milliseconds first_quote_timeout{60000};

// What the feed code takes from outside, so tests can point it at a loopback
// server, skip the retry pauses and fix the clock.
struct FeedSettings {
  std::string base_url = production_feed_url;
  std::chrono::milliseconds timeout = download_timeout;  // the stall limit, whole seconds
  // How long a connection may take to stand: a feed that takes none within it cannot be reached.
  std::chrono::milliseconds connect_timeout{20000};
  // The bound of a whole transfer, so that a body that drips just faster than the stall limit ends.
  std::chrono::milliseconds transfer_limit{600000};
  std::function<void(std::chrono::milliseconds)> pause;   // the retry and throttle sleeps
  std::function<int64_t()> now_unix = system_now_unix;    // Unix seconds
  SteadyNow steady_now = std::chrono::steady_clock::now;  // the clock of the throttle pauses
  // Once the feed has throttled, the requests of a run start at most one per this: the feed wants
  // about a second between requests from one address.
  std::chrono::milliseconds request_spacing{1000};
  // Answers throttled (429 or 503) or failed at the gateway (502 or 504) with no other between, for
  // longer than this, are the feed's refusal.
  std::chrono::milliseconds refusal_span = Throttle::throttled_refusal_span;
  // The feed at times answers empty for a file that holds data: an empty answer inside the
  // instrument's trading week is asked again up to `empty_retries` times, this far apart.
  std::chrono::milliseconds empty_retry_delay{3000};
  int empty_retries = 3;
  // A slot whose empty answer stood through those retries is asked once more after the rest of its
  // job, and no sooner than this after its last answer.
  std::chrono::milliseconds recheck_delay{10000};
};

// The settings of this process: LRV_FEED_URL when set (trailing "/" removed),
// real sleeps and the system clock.
FeedSettings feed_settings_from_env(std::chrono::milliseconds timeout);

void real_pause(std::chrono::milliseconds duration);

}  // namespace lrv::duka
