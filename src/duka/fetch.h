#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "duka/feed_client.h"
#include "duka/throttle.h"

namespace lrv::duka {

// The result of one feed file fetch.
struct FetchOutcome {
  // refused: the feed turned the program away (a browser challenge, 403, a held connection); no
  // later request of the run can fare better.
  enum class Kind { body, no_data, error, refused };
  Kind kind = Kind::error;
  std::vector<unsigned char> body;
  std::string error;
  bool network_error = false;  // no attempt got as far as a status
  bool rate_limited = false;   // the feed still answered 429 or 503 at the last attempt
};

using Pause = std::function<void(std::chrono::milliseconds)>;

// The first words of the error of a fetch the feed refused.
inline constexpr const char* feed_refused_text = "the feed refused the download: ";

// GET with the feed's retry rules: up to 4 attempts on transport failures ("network: ..."), up to 6
// on 429 and 503 ("rate limited (...) after 6 attempts"), one counter for both; each attempt starts
// when the throttle says, and no sooner than a pause it holds ends. 404 is no data; an answer
// carrying x-amzn-waf-action (the firewall's challenge or captcha, whatever its status), 403, a held
// connection and a run of connections closed with no answer are refusals; any other status fails at once as
// "HTTP {status}". Once the session's stop check says stop, no attempt or pause follows: it fails with
// "cancelled".
FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause,
                              Throttle& throttle);

// The pause in slices of at most 50 ms, ending as soon as the session's stop check says stop.
Pause stoppable_pause(const Pause& pause, const FeedSession& session);

}  // namespace lrv::duka
