#include "duka/feed/fetch.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "duka/feed/bi5.h"
#include "duka/feed/transfer_failures.h"

namespace lrv::duka {

namespace {

constexpr std::chrono::milliseconds pause_slice{50};
// Closed connections one fetch waits out before they count as transport failures.
constexpr int max_closes = 12;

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

FetchOutcome unreachable(const std::string& why) {
  FetchOutcome out = failed(feed_unreachable_text + why, true);
  out.kind = FetchOutcome::Kind::unreachable;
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

bool web_page(const std::string& content_type, const std::vector<unsigned char>& body) {
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  if (lower(content_type).rfind("text/html", 0) == 0) return true;
  std::size_t at = 0;
  while (at < body.size() && std::isspace(body[at])) ++at;
  const std::string head = lower(std::string_view(reinterpret_cast<const char*>(body.data()) + at,
                                                  std::min<std::size_t>(body.size() - at, 9)));
  return head.rfind("<!doctype", 0) == 0 || head.rfind("<html", 0) == 0;
}

namespace {

// The refusal span in whole seconds: "900 s".
std::string span_text(const Throttle& throttle) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(throttle.refusal_span()).count()) + " s";
}

// The attempts of one fetch, counting the requests sent.
FetchOutcome ask(FeedSession& session, const std::string& url, const Pause& pause, Throttle& throttle,
                 const RetryNote& retrying, std::size_t unpack_limit, int& requests) {
  bool got_status = false;
  TransferFailures failures(throttle);
  bool body_asked_again = false;
  std::optional<std::chrono::steady_clock::time_point> gateway_since;  // the first 502 or 504
  bool fresh = false;                                                  // the next request on a new connection
  int closes = 0;
  for (int attempt = 1;; ++attempt) {
    if (session.stopped()) return failed("cancelled");
    wait_for_turn(throttle, pause, session);
    if (session.stopped()) return failed("cancelled");
    HttpReply reply = session.get(url, fresh);
    ++requests;
    fresh = false;
    if (session.stopped()) return failed("cancelled");
    // The proxy decides for every request of the run: no later one gets through.
    if (reply.kind == HttpReply::Kind::proxy_refused) return unreachable(reply.error);
    const bool held = reply.kind == HttpReply::Kind::held;
    if (held || reply.kind == HttpReply::Kind::closed) {
      // A blip of resets or held answers waits out the run's backoff and asks again on a new
      // connection; no answer that persists is the feed's answer.
      fresh = true;
      throttle.connected();
      if (throttle.closed_without_answer(held))
        return refused(held ? "it held the connection without answering"
                            : "it closed the connections without answering");
      // A held answer has cost a whole stall limit: it counts as a failed attempt at once.
      if (!held && ++closes < max_closes) {
        --attempt;
        continue;
      }
    }
    if (reply.kind != HttpReply::Kind::answered && reply.kind != HttpReply::Kind::body_failed) {
      const FailureStep step = failures.failed(reply, attempt);
      if (step.kind == FailureStep::Kind::end_the_job) return unreachable(step.error);
      if (step.kind == FailureStep::Kind::fail) return failed(step.error, !got_status);
      if (!step.counts_attempt) --attempt;
      // A held answer had its connection: the job waits for no connection.
      if (retrying && !held) retrying(reply.error, step.pause);
      pause(step.pause);
      continue;
    }
    got_status = true;
    failures.answered();
    throttle.connected();
    // The firewalls' marks, whatever the status: a challenge or captcha only a browser passes.
    if (!reply.waf_action.empty()) {
      throttle.answered();
      return refused("a browser challenge (HTTP " + std::to_string(reply.status) +
                     ", x-amzn-waf-action: " + reply.waf_action + ")");
    }
    if (reply.cf_mitigated == "challenge") {
      throttle.answered();
      return refused("a browser challenge (HTTP " + std::to_string(reply.status) +
                     ", cf-mitigated: challenge)");
    }
    if (reply.kind == HttpReply::Kind::body_failed) {
      // A body cut mid-stream usually comes whole when asked once more.
      if (body_asked_again || reply.body_too_large) return failed(reply.error);
      body_asked_again = true;
      fresh = true;
      pause(std::chrono::milliseconds(400 * attempt));
      continue;
    }
    const bool limited = reply.status == 429 || reply.status == 503;
    // A gateway's 502 or 504 is a blip, asked again after the backoff as a 503 without Retry-After.
    const bool gateway = reply.status == 502 || reply.status == 504;
    if (limited || gateway) {
      throttle.throttled(limited ? reply.retry_after : std::nullopt, reply.status);
      const std::string what =
          (limited ? "rate limited (" : "gateway error (") + std::to_string(reply.status) + ")";
      if (throttle.throttled_past_span())
        return refused(what + " on every request for " + span_text(throttle));
      if (gateway) {
        // No attempt of the feed's: only answers of this file's that persist over the span fail it.
        const auto now = throttle.now();
        if (!gateway_since) gateway_since = now;
        if (now - *gateway_since > throttle.refusal_span())
          return failed("HTTP " + std::to_string(reply.status) + " on every ask for " + span_text(throttle));
        --attempt;
        continue;
      }
      if (attempt >= 6) return failed(what + " after " + std::to_string(attempt) + " attempts");
      continue;
    }
    throttle.answered();
    if (reply.status == 403) return refused("access denied (HTTP 403)");
    if (reply.status >= 300 && reply.status < 400)
      return refused("a redirect instead of the file (HTTP " + std::to_string(reply.status) + ")");
    if (reply.status == 200) {
      if (web_page(reply.content_type, reply.body))
        return refused("a web page instead of the file (HTTP 200)");
      FetchOutcome out;
      if (unpack_limit > 0 && !reply.body.empty()) {
        auto unpacked = lzma_unpack(reply.body, unpack_limit);
        if (!unpacked) {
          // A whole answer that is not the file (cut short, or another encoding) is asked once more,
          // as a body cut mid-stream is.
          if (body_asked_again) return failed(unpacked.error);
          body_asked_again = true;
          fresh = true;
          pause(std::chrono::milliseconds(400 * attempt));
          continue;
        }
        out.unpacked = std::move(*unpacked.value);
      }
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

}  // namespace

FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause,
                              Throttle& throttle, const RetryNote& retrying, std::size_t unpack_limit) {
  int requests = 0;
  FetchOutcome out = ask(session, url, pause, throttle, retrying, unpack_limit, requests);
  out.requests = requests;
  return out;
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
