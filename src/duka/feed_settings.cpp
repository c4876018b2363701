#include "duka/feed_settings.h"

#include <cstdlib>
#include <thread>

namespace lrv::duka {

int64_t system_now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

void real_pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

FeedSettings feed_settings_from_env(std::chrono::milliseconds timeout) {
  FeedSettings settings;
  if (const char* url = std::getenv("LRV_FEED_URL"); url && *url) settings.base_url = url;
  while (settings.base_url.size() > 1 && settings.base_url.back() == '/') settings.base_url.pop_back();
  settings.timeout = timeout;
  settings.pause = real_pause;
  settings.now_unix = system_now_unix;
  return settings;
}

}  // namespace lrv::duka
