#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace lrv::duka {

// The production feed address; LRV_FEED_URL replaces it.
inline constexpr const char* production_feed_url = "https://datafeed.dukascopy.com/datafeed";

inline constexpr const char* feed_user_agent = "LorvaneStudio/1.0";

inline constexpr std::chrono::milliseconds download_timeout{30000};
inline constexpr std::chrono::milliseconds first_quote_timeout{20000};

// What the feed code takes from outside, so tests can point it at a loopback
// server, skip the retry pauses and fix the clock.
struct FeedSettings {
  std::string base_url = production_feed_url;
  std::chrono::milliseconds timeout = download_timeout;
  std::function<void(std::chrono::milliseconds)> pause;  // the retry sleeps
  std::function<int64_t()> now_unix;                     // Unix seconds
};

// The settings of this process: LRV_FEED_URL when set (trailing "/" removed),
// real sleeps and the system clock.
FeedSettings feed_settings_from_env(std::chrono::milliseconds timeout);

// The system clock in Unix seconds; 0 before 1970.
int64_t system_now_unix();

void real_pause(std::chrono::milliseconds duration);

}  // namespace lrv::duka
