#include "duka/feed/feed_settings.h"

#include <cstdlib>
#include <thread>

namespace lrv::duka {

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
