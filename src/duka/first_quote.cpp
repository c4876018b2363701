#include "duka/first_quote.h"

#include <algorithm>

#include "duka/calendar.h"
#include "duka/feed_address.h"
#include "duka/feed_client.h"
#include "duka/fetch.h"
#include "duka/history_start.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

// The earlier of the tick and the M1 start that the feed's metadata gives, in Unix seconds.
std::optional<int64_t> recorded_start(const HistoryStart& start) {
  std::optional<int64_t> ms = start.ticks_ms;
  if (start.m1_ms) ms = ms ? std::min(*ms, *start.m1_ms) : *start.m1_ms;
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

}  // namespace

Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const FeedSettings& settings,
                                            StopCheck stop) {
  using Answer = Outcome<std::optional<int64_t>>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  auto client = build_feed_client(settings);
  if (!client) return Answer::fail(client.error);
  FeedSession session(*client.value, 1, std::move(stop));
  const Pause pause = stoppable_pause(settings.pause, session);
  Throttle throttle(settings.steady_now, settings.request_spacing);
  FetchOutcome recorded =
      fetch_with_retry(session, history_start_url(settings.base_url, symbol), pause, throttle);
  if (session.stopped()) return Answer::fail("cancelled");
  if (recorded.kind == FetchOutcome::Kind::refused) return Answer::fail(recorded.error);
  if (recorded.kind == FetchOutcome::Kind::body)
    if (const auto start = read_history_start(recorded.body))
      if (const auto seconds = recorded_start(*start)) return Answer::of(*seconds);
  // Without the feed's record, the first year whose probe hour gives a body.
  const int64_t current_year = utc_year(settings.now_unix());
  std::string network_error;
  bool every_probe_unreachable = true;
  for (int64_t year = feed_first_year; year <= current_year; ++year) {
    const HourSlot probe{static_cast<int32_t>(year), 10, 1, 12};
    FetchOutcome fetched =
        fetch_with_retry(session, tick_file_url(settings.base_url, symbol, probe), pause, throttle);
    if (session.stopped()) return Answer::fail("cancelled");
    if (fetched.kind == FetchOutcome::Kind::body) return Answer::of(days_from_civil(year, 1, 1) * 86400);
    // A feed that turns us away says nothing about this year: going on would answer a later one.
    if (fetched.rate_limited || fetched.kind == FetchOutcome::Kind::refused)
      return Answer::fail(fetched.error);
    if (fetched.network_error)
      network_error = fetched.error;
    else
      every_probe_unreachable = false;
  }
  if (current_year >= feed_first_year && every_probe_unreachable) return Answer::fail(network_error);
  return Answer::of(std::nullopt);
}

}  // namespace lrv::duka
