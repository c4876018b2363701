#include "duka/first_quote.h"

#include <algorithm>

#include "duka/calendar.h"
#include "duka/feed_address.h"
#include "duka/feed_client.h"
#include "duka/fetch.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

// Retry pauses are taken in slices with the stop asked between them.
constexpr std::chrono::milliseconds pause_slice{50};

}  // namespace

Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const FeedSettings& settings,
                                            StopCheck stop) {
  using Answer = Outcome<std::optional<int64_t>>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  auto client = build_feed_client(settings);
  if (!client) return Answer::fail(client.error);
  FeedSession session(*client.value, 1, std::move(stop));
  const Pause pause = [&](std::chrono::milliseconds left) {
    while (left.count() > 0 && !session.stopped()) {
      const auto step = std::min(left, pause_slice);
      settings.pause(step);
      left -= step;
    }
  };
  const int64_t current_year = utc_year(settings.now_unix());
  std::string network_error;
  bool every_probe_unreachable = true;
  for (int64_t year = feed_first_year; year <= current_year; ++year) {
    const HourSlot probe{static_cast<int32_t>(year), 10, 1, 12};
    FetchOutcome fetched = fetch_with_retry(session, tick_file_url(settings.base_url, symbol, probe), pause);
    if (session.stopped()) return Answer::fail("cancelled");
    if (fetched.kind == FetchOutcome::Kind::body) return Answer::of(days_from_civil(year, 1, 1) * 86400);
    // A feed that turns us away says nothing about this year: going on would answer a later one.
    if (fetched.rate_limited) return Answer::fail(fetched.error);
    if (fetched.network_error)
      network_error = fetched.error;
    else
      every_probe_unreachable = false;
  }
  if (current_year >= feed_first_year && every_probe_unreachable) return Answer::fail(network_error);
  return Answer::of(std::nullopt);
}

}  // namespace lrv::duka
