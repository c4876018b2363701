#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace lrv::duka {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The status of a pause kept for connections held with no answer; 0 is that of closed ones.
inline constexpr long held_without_answer = -1;

// A pause the feed asked for: when it ends and the status that asked for it (0 or
// held_without_answer for connections that brought no answer).
struct FeedPause {
  std::chrono::steady_clock::time_point until;
  long status;
};

// The pace of a run's requests. Once the feed has throttled one of them (429 or 503), every request
// keeps a pause as long as its Retry-After, or else a backoff that doubles from 2 s up to a minute,
// and from then on the run's requests start at most one per `spacing`. A throttled answer to a
// request sent during a pause the run already keeps does not double it. A pause holds every request
// from the moment it is known: the starts booked before it are booked again after it. Throttled
// answers with no other answer between, for longer than `refusal_span`, make a refusal.
class Throttle {
 public:
  static constexpr std::chrono::milliseconds first_backoff{2000};
  static constexpr std::chrono::milliseconds longest_backoff{60000};
  static constexpr std::chrono::seconds longest_retry_after{600};
  // Connections closed with no answer, one after another across the run, make a refusal when there
  // are this many and the first of them lies this long back: a shorter run is a blip.
  static constexpr int closed_run_limit = 4;
  static constexpr std::chrono::seconds closed_refusal_span{30};
  // Longer than any pause the run keeps, so that a feed that lets requests through at the end of
  // its longest Retry-After is still waited for.
  static constexpr std::chrono::seconds throttled_refusal_span{900};

  // `longest_pause` bounds a Retry-After (a caller a person waits on keeps it short).
  explicit Throttle(SteadyNow now = std::chrono::steady_clock::now,
                    std::chrono::milliseconds spacing = std::chrono::milliseconds(1000),
                    std::chrono::milliseconds refusal_span = throttled_refusal_span,
                    std::chrono::milliseconds longest_pause = longest_retry_after);

  // The feed throttled a request with the status.
  void throttled(std::optional<std::chrono::seconds> retry_after, long status);
  // The feed answered a request without throttling: the next backoff starts again at its first step,
  // and a span of throttled answers ends.
  void answered();
  // Whether every answer since the first throttled one, longer ago than the refusal span, was
  // throttled.
  bool throttled_past_span();
  std::chrono::milliseconds refusal_span() const { return refusal_span_; }
  // The time on the throttle's clock.
  std::chrono::steady_clock::time_point now() const { return now_(); }
  // A connection closed (or held, `held`) with no answer: every request keeps the backoff (as a pause
  // of status 0 or held_without_answer), unless this one ends a run of them with no answer between
  // that makes a refusal (true).
  bool closed_without_answer(bool held = false);
  // A request of the run found no connection: answers how long the run has found none, since the
  // first such request with no connection between (0 for that one).
  std::chrono::milliseconds no_connection();
  // A request of the run found a connection: a run without one ends.
  void connected();
  // Books the start of the caller's next request and answers how long to wait for it.
  std::chrono::milliseconds next_start();
  // How long a pause the feed asked for still holds every request; 0 when none does.
  std::chrono::milliseconds held_for();
  // The pause that holds now, if any.
  std::optional<FeedPause> pause_in_force();
  // Called with each new pause, outside the lock.
  void on_pause(std::function<void(const FeedPause&)> observer);

 private:
  SteadyNow now_;
  std::chrono::milliseconds spacing_;
  std::chrono::milliseconds refusal_span_;
  std::chrono::milliseconds longest_pause_;
  std::mutex lock_;
  bool paced_ = false;
  std::chrono::steady_clock::time_point resume_at_{};
  std::chrono::steady_clock::time_point next_slot_{};
  std::chrono::milliseconds next_backoff_ = first_backoff;
  long status_ = 0;
  int closed_run_ = 0;
  std::chrono::steady_clock::time_point first_close_{};
  std::optional<std::chrono::steady_clock::time_point> throttled_since_;
  std::optional<std::chrono::steady_clock::time_point> unconnected_since_;
  std::function<void(const FeedPause&)> observer_;
};

}  // namespace lrv::duka
