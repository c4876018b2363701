#include "duka/feed/transfer_failures.h"

#include <algorithm>

namespace lrv::duka {

namespace {

FailureStep again(std::chrono::milliseconds pause, bool counts_attempt = true) {
  FailureStep step;
  step.pause = std::min(pause, TransferFailures::longest_pause);
  step.counts_attempt = counts_attempt;
  return step;
}

FailureStep ending(FailureStep::Kind kind, std::string error) {
  FailureStep step;
  step.kind = kind;
  step.error = std::move(error);
  return step;
}

}  // namespace

FailureStep TransferFailures::failed(const HttpReply& reply, int attempt) {
  using K = HttpReply::Kind;
  if (reply.kind == K::unreachable) {
    // A moment without a network (a Wi-Fi roaming, a VPN re-keying, a router restarting) is waited
    // out; no connection through the whole span is the run's end.
    handshake_run_ = 0;
    if (throttle_.no_connection() >= Throttle::closed_refusal_span)
      return ending(FailureStep::Kind::end_the_job, reply.error);
    ++no_connection_;
    return again(std::chrono::milliseconds(400) * (1 << std::min(no_connection_ - 1, 5)), false);
  }
  throttle_.connected();
  if (reply.kind == K::handshake_failed) {
    handshake_run_ = handshake_run_ > 0 && reply.error == handshake_error_ ? handshake_run_ + 1 : 1;
    handshake_error_ = reply.error;
    if (handshake_run_ >= handshake_run_limit) return ending(FailureStep::Kind::end_the_job, reply.error);
  } else {
    handshake_run_ = 0;
  }
  if (attempt >= max_attempts) return ending(FailureStep::Kind::fail, "network: " + reply.error);
  return again(std::chrono::milliseconds(400 * attempt));
}

}  // namespace lrv::duka
