#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace lrv::duka {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The pace of a run's requests. Once the feed has throttled one of them (429 or 503), every request
// keeps a pause as long as its Retry-After, or else a backoff that doubles from 2 s up to a minute,
// and from then on the run's requests start at most one per `spacing`. A throttled answer to a
// request sent during a pause the run already keeps does not double it.
class Throttle {
 public:
  static constexpr std::chrono::milliseconds first_backoff{2000};
  static constexpr std::chrono::milliseconds longest_backoff{60000};
  static constexpr std::chrono::seconds longest_retry_after{600};

  explicit Throttle(SteadyNow now = std::chrono::steady_clock::now,
                    std::chrono::milliseconds spacing = std::chrono::milliseconds(1000));

  // The feed throttled a request.
  void throttled(std::optional<std::chrono::seconds> retry_after);
  // The feed answered a request without throttling: the next backoff starts again at its first step.
  void answered();
  // Takes the start of the caller's next request and answers how long to wait for it.
  std::chrono::milliseconds next_start();

 private:
  SteadyNow now_;
  std::chrono::milliseconds spacing_;
  std::mutex lock_;
  bool paced_ = false;
  std::chrono::steady_clock::time_point resume_at_{};
  std::chrono::steady_clock::time_point next_slot_{};
  std::chrono::milliseconds next_backoff_ = first_backoff;
};

}  // namespace lrv::duka
