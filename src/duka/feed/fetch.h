#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "duka/feed/feed_client.h"
#include "duka/feed/throttle.h"

namespace lrv::duka {

// The result of one feed file fetch.
struct FetchOutcome {
  // refused: the feed turned the program away (a browser challenge, 403, a web page or a redirect
  // for a file, connections held or closed without an answer for a span, every answer throttled or
  // a gateway's error for a span); unreachable: no connection to it could be made, or the proxy
  // turned the connection away. No later request of the run can fare better.
  enum class Kind { body, no_data, error, refused, unreachable };
  Kind kind = Kind::error;
  std::vector<unsigned char> body;
  std::vector<unsigned char> unpacked;  // the body unpacked, when the fetch was asked to unpack it
  std::string error;
  bool network_error = false;  // no attempt got as far as a status
  int requests = 0;            // the requests the fetch sent
};

using Pause = std::function<void(std::chrono::milliseconds)>;

// The first words of the error of a fetch the feed refused, and of one that found no connection.
inline constexpr const char* feed_refused_text = "the feed refused the download: ";
inline constexpr const char* feed_unreachable_text = "the feed cannot be reached: ";

// Whether a fetch outcome ends the whole job.
inline bool ends_the_job(const FetchOutcome& fetched) {
  return fetched.kind == FetchOutcome::Kind::refused || fetched.kind == FetchOutcome::Kind::unreachable;
}

// Whether an answer 200 is a web page (its type or its first bytes say so), never a feed file.
bool web_page(const std::string& content_type, const std::vector<unsigned char>& body);

// GET with the feed's retry rules: up to 4 attempts on transport failures ("network: ..."), up to 6
// on 429 and 503 ("rate limited (...) after 6 attempts"), one counter for both; each attempt starts
// when the throttle says, and no sooner than a pause it holds ends. A gateway's 502 or 504 is a
// blip, asked again after the backoff as a 503 without Retry-After and counting no attempt, until
// this file's have lasted longer than the throttle's refusal span ("HTTP 502 on every ask for 900
// s"). Answers of those four statuses with no other between, across the run, for longer than that
// span are a refusal. Requests that find no
// connection are asked again until the run has found none for the throttle's closed_refusal_span; a
// TLS handshake that fails the same way three times in a row, and a proxy that turns the connection
// away, end at once (TransferFailures): each is "the feed cannot be reached: ...". 404 is no data; an answer
// carrying x-amzn-waf-action (the firewall's challenge or captcha, whatever its status) or "cf-mitigated:
// challenge", 403, a redirect, a web page for a file, and connections held or closed with no answer for as
// long as the throttle's refusal span are refusals; a shorter run of them waits out the throttle's backoff
// and asks again on a new connection, a held answer counting as a failed attempt. A body cut short, or with
// `unpack_limit` set a whole one that does not unpack as LZMA to at most that many bytes, is asked once more
// on a new connection; a second failure fails with its own text. Any other status fails at once as "HTTP
// {status}". Once the session's stop check says stop, no attempt or pause follows: it fails with "cancelled".
// `retrying` hears each transport failure that is tried again, with the pause before the next try.
using RetryNote = std::function<void(const std::string& error, std::chrono::milliseconds pause)>;

FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause,
                              Throttle& throttle, const RetryNote& retrying = {},
                              std::size_t unpack_limit = 0);

// The pause in slices of at most 50 ms, ending as soon as the session's stop check says stop.
Pause stoppable_pause(const Pause& pause, const FeedSession& session);

}  // namespace lrv::duka
