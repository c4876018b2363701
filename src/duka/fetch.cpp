#include "duka/fetch.h"

#include <algorithm>

namespace lrv::duka {

namespace {

constexpr std::chrono::milliseconds pause_slice{50};

FetchOutcome failed(std::string text, bool network = false) {
  FetchOutcome out;
  out.error = std::move(text);
  out.network_error = network;
  return out;
}

FetchOutcome refused(const std::string& why) {
  FetchOutcome out = failed(feed_refused_text + why);
  out.kind = FetchOutcome::Kind::refused;
  return out;
}

// Waits for the request's turn: its booked start, and then, as long as a pause the feed asked for
// holds (it may have come while the caller waited), a start booked after it.
void wait_for_turn(Throttle& throttle, const Pause& pause, const FeedSession& session) {
  while (!session.stopped()) {
    if (const auto wait = throttle.next_start(); wait.count() > 0) pause(wait);
    if (session.stopped() || throttle.held_for().count() == 0) return;
  }
}

}  // namespace

FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause,
                              Throttle& throttle) {
  bool got_status = false;
  for (int attempt = 1;; ++attempt) {
    if (session.stopped()) return failed("cancelled");
    wait_for_turn(throttle, pause, session);
    if (session.stopped()) return failed("cancelled");
    HttpReply reply = session.get(url);
    if (session.stopped()) return failed("cancelled");
    if (reply.kind == HttpReply::Kind::held) return refused("it held the connection without answering");
    if (reply.kind == HttpReply::Kind::closed && throttle.closed_without_answer())
      return refused("it closed the connections without answering");
    if (reply.kind == HttpReply::Kind::transport_failed || reply.kind == HttpReply::Kind::closed) {
      if (attempt >= 4) return failed("network: " + reply.error, !got_status);
      pause(std::chrono::milliseconds(400 * attempt));
      continue;
    }
    got_status = true;
    // The firewall's mark, whatever the status: a challenge or captcha only a browser passes.
    if (!reply.waf_action.empty()) {
      throttle.answered();
      return refused("a browser challenge (HTTP " + std::to_string(reply.status) +
                     ", x-amzn-waf-action: " + reply.waf_action + ")");
    }
    if (reply.kind == HttpReply::Kind::body_failed) return failed(reply.error);
    if (reply.status == 429 || reply.status == 503) {
      throttle.throttled(reply.retry_after, reply.status);
      if (attempt >= 6) {
        FetchOutcome out = failed("rate limited (" + std::to_string(reply.status) + ") after " +
                                  std::to_string(attempt) + " attempts");
        out.rate_limited = true;
        return out;
      }
      continue;
    }
    throttle.answered();
    if (reply.status == 403) return refused("access denied (HTTP 403)");
    if (reply.status == 200) {
      FetchOutcome out;
      out.kind = FetchOutcome::Kind::body;
      out.body = std::move(reply.body);
      return out;
    }
    if (reply.status == 404) {
      FetchOutcome out;
      out.kind = FetchOutcome::Kind::no_data;
      return out;
    }
    return failed("HTTP " + std::to_string(reply.status));
  }
}

Pause stoppable_pause(const Pause& pause, const FeedSession& session) {
  return [&pause, &session](std::chrono::milliseconds left) {
    while (left.count() > 0 && !session.stopped()) {
      const auto step = std::min(left, pause_slice);
      pause(step);
      left -= step;
    }
  };
}

}  // namespace lrv::duka
