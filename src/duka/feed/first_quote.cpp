#include "duka/feed/first_quote.h"

#include <algorithm>
#include <string_view>

#include "duka/calendar/calendar.h"
#include "duka/feed/bi5.h"
#include "duka/feed/feed_address.h"
#include "duka/feed/feed_client.h"
#include "duka/feed/fetch.h"
#include "duka/feed/history_start.h"
#include "duka/symbol_check.h"

namespace lrv::duka {

namespace {

// The start of the asked kind the feed's record gives, in Unix seconds; without one the other
// kind's, as candles are made of the ticks.
std::optional<int64_t> recorded_start(const HistoryStart& start, bool m1) {
  const auto& first = m1 ? start.m1_ms : start.ticks_ms;
  const auto& other = m1 ? start.ticks_ms : start.m1_ms;
  if (first) return *first / 1000;
  if (other) return *other / 1000;
  return std::nullopt;
}

// What a probe says of its year: an answer (a file with ticks, an empty one, or 404) speaks for it;
// any other outcome is a failure, with its text.
struct ProbeAnswer {
  bool ticks = false;
  std::optional<std::string> failure;
};

ProbeAnswer probe_answer(const FetchOutcome& fetched) {
  if (fetched.kind == FetchOutcome::Kind::no_data) return {};
  if (fetched.kind != FetchOutcome::Kind::body) return {false, fetched.error};
  if (fetched.body.empty()) return {};
  const auto ticks = decode_tick_bi5(fetched.unpacked, 1);
  if (!ticks) return {false, ticks.error};
  return {!ticks.value->empty(), std::nullopt};
}

// The fetch's failure in the probe's words: no download was asked.
std::string probe_failure(const FetchOutcome& fetched) {
  const std::string_view download = feed_refused_text;
  if (fetched.kind == FetchOutcome::Kind::refused && fetched.error.rfind(download, 0) == 0)
    return "the feed refused the request: " + fetched.error.substr(download.size());
  return fetched.error;
}

}  // namespace

HourSlot probe_hour(int64_t year, TradingWeek week) {
  const int64_t first_day = days_from_civil(year, 11, 1);
  for (int64_t day = first_day; day < first_day + 14; ++day)
    for (int64_t hour = 12; hour <= 20; ++hour) {
      const int64_t start = (day * 24 + hour) * 3600;
      if (open_ms_within(week, start * 1000, (start + 3600) * 1000) < 3600000) continue;
      const CivilDate date = civil_from_days(day);
      return HourSlot{static_cast<int32_t>(date.year), date.month - 1, date.day, static_cast<int32_t>(hour)};
    }
  return HourSlot{static_cast<int32_t>(year), 10, 1, 12};
}

Outcome<std::optional<int64_t>> first_quote(const std::string& symbol, const std::string& kind,
                                            TradingWeek week, const FeedSettings& settings, StopCheck stop) {
  using Answer = Outcome<std::optional<int64_t>>;
  if (auto bad = check_feed_symbol(symbol)) return Answer::fail(*bad);
  auto client = build_feed_client(settings);
  if (!client) return Answer::fail(client.error);
  FeedSession session(*client.value, 1, std::move(stop));
  const Pause pause = stoppable_pause(settings.pause, session);
  // A person waits at the dialog: no pause the feed asks for outlasts the span.
  const auto span = std::min<std::chrono::milliseconds>(settings.refusal_span, first_quote_refusal_span);
  Throttle throttle(settings.steady_now, settings.request_spacing, span, span);
  const bool m1 = kind == "m1";
  // The instrument's own record, then the all-instruments one.
  for (const bool own : {true, false}) {
    const std::string url =
        own ? history_start_url(settings.base_url, symbol) : all_history_starts_url(settings.base_url);
    FetchOutcome recorded = fetch_with_retry(session, url, pause, throttle);
    if (session.stopped()) return Answer::fail("cancelled");
    if (ends_the_job(recorded)) return Answer::fail(probe_failure(recorded));
    if (recorded.kind != FetchOutcome::Kind::body) continue;
    const auto start =
        own ? read_history_start(recorded.body) : read_all_history_starts(recorded.body, symbol);
    if (!start) continue;
    if (const auto seconds = recorded_start(*start, m1)) return Answer::of(*seconds);
  }
  // Without the feed's record, the first year whose probe hour holds ticks. A probe that fails says
  // nothing of its year: asked once more unless the fetch has asked again already, then it ends the
  // answer, since a later year would be a wrong one.
  const int64_t current_year = utc_year(settings.now_unix());
  for (int64_t year = feed_first_year; year <= current_year; ++year) {
    const std::string url = tick_file_url(settings.base_url, symbol, probe_hour(year, week));
    FetchOutcome fetched = fetch_with_retry(session, url, pause, throttle, {}, max_hour_ticks_size);
    if (session.stopped()) return Answer::fail("cancelled");
    ProbeAnswer answer = probe_answer(fetched);
    if (answer.failure && !ends_the_job(fetched) && fetched.requests == 1) {
      fetched = fetch_with_retry(session, url, pause, throttle, {}, max_hour_ticks_size);
      if (session.stopped()) return Answer::fail("cancelled");
      answer = probe_answer(fetched);
    }
    if (answer.failure)
      return Answer::fail(fetched.kind == FetchOutcome::Kind::body ? *answer.failure
                                                                   : probe_failure(fetched));
    if (answer.ticks) return Answer::of(days_from_civil(year, 1, 1) * 86400);
  }
  return Answer::of(std::nullopt);
}

}  // namespace lrv::duka
