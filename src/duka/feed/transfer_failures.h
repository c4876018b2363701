#pragma once

#include <chrono>
#include <string>

#include "duka/feed/feed_client.h"
#include "duka/feed/throttle.h"

namespace lrv::duka {

// What a fetch does after a transfer that failed before any answer.
struct FailureStep {
  // ask_again: after `pause`; fail: the file fails with `error`; end_the_job: no later request of the
  // run can fare better, and `error` says why.
  enum class Kind { ask_again, fail, end_the_job };
  Kind kind = Kind::ask_again;
  std::chrono::milliseconds pause{0};
  std::string error;
  bool counts_attempt = true;  // whether the request counts against the fetch's attempts
};

// The reading of the failed transfers of one fetch over time. A handshake that fails the same way
// `handshake_run_limit` times in a row ends the job (a certificate the client does not trust, every
// handshake reset); one that fails once between answers is asked again. Requests that find no
// connection (refused, a name not resolved, a connection that timed out) are asked again after a
// pause that doubles from 400 ms, counting no attempt, until the run has found none for the throttle's
// `closed_refusal_span`: that ends the job. Any other failure is asked again up to the fetch's 4th attempt,
// then fails the file as "network: ...".
class TransferFailures {
 public:
  static constexpr int handshake_run_limit = 3;
  static constexpr int max_attempts = 4;
  // No pause between two requests that found no connection is longer: a network that comes back
  // is found within it.
  static constexpr std::chrono::milliseconds longest_pause{8000};

  explicit TransferFailures(Throttle& throttle) : throttle_(throttle) {}

  // A transfer of the fetch's attempt `attempt` failed as `reply` says (not an answer, not a
  // proxy's refusal).
  FailureStep failed(const HttpReply& reply, int attempt);
  // A transfer brought an answer: a run of handshakes failed the same way ends.
  void answered() { handshake_run_ = 0; }

 private:
  Throttle& throttle_;
  int handshake_run_ = 0;
  std::string handshake_error_;
  int no_connection_ = 0;  // the fetch's requests that found no connection
};

}  // namespace lrv::duka
