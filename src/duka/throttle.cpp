#include "duka/throttle.h"

#include <algorithm>

namespace lrv::duka {

using std::chrono::milliseconds;

Throttle::Throttle(SteadyNow now, milliseconds spacing) : now_(std::move(now)), spacing_(spacing) {}

void Throttle::throttled(std::optional<std::chrono::seconds> retry_after) {
  std::lock_guard hold(lock_);
  const auto now = now_();
  paced_ = true;
  if (retry_after) {
    resume_at_ = std::max(resume_at_, now + std::min(*retry_after, longest_retry_after));
    return;
  }
  if (now < resume_at_) return;
  resume_at_ = now + next_backoff_;
  next_backoff_ = std::min(next_backoff_ * 2, longest_backoff);
}

void Throttle::answered() {
  std::lock_guard hold(lock_);
  next_backoff_ = first_backoff;
}

milliseconds Throttle::next_start() {
  std::lock_guard hold(lock_);
  const auto now = now_();
  if (!paced_) return milliseconds(0);
  const auto start = std::max({now, resume_at_, next_slot_});
  next_slot_ = start + spacing_;
  return std::chrono::ceil<milliseconds>(start - now);
}

}  // namespace lrv::duka
