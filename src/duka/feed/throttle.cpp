#include "duka/feed/throttle.h"

#include <algorithm>

namespace lrv::duka {

using std::chrono::milliseconds;

Throttle::Throttle(SteadyNow now, milliseconds spacing, milliseconds refusal_span, milliseconds longest_pause)
    : now_(std::move(now)), spacing_(spacing), refusal_span_(refusal_span), longest_pause_(longest_pause) {}

void Throttle::throttled(std::optional<std::chrono::seconds> retry_after, long status) {
  std::function<void(const FeedPause&)> observer;
  FeedPause pause{};
  {
    std::lock_guard hold(lock_);
    const auto now = now_();
    paced_ = true;
    closed_run_ = 0;
    if (!throttled_since_) throttled_since_ = now;
    const auto before = resume_at_;
    if (retry_after) {
      resume_at_ = std::max(resume_at_, now + std::min<milliseconds>(*retry_after, longest_pause_));
    } else if (now >= resume_at_) {
      resume_at_ = now + next_backoff_;
      next_backoff_ = std::min(next_backoff_ * 2, longest_backoff);
    }
    if (resume_at_ == before) return;
    // Starts booked inside the pause are held by it and booked again after it.
    next_slot_ = std::max(next_slot_, resume_at_);
    status_ = status;
    observer = observer_;
    pause = FeedPause{resume_at_, status_};
  }
  if (observer) observer(pause);
}

void Throttle::answered() {
  std::lock_guard hold(lock_);
  next_backoff_ = first_backoff;
  closed_run_ = 0;
  throttled_since_.reset();
}

bool Throttle::throttled_past_span() {
  std::lock_guard hold(lock_);
  return throttled_since_ && now_() - *throttled_since_ > refusal_span_;
}

bool Throttle::closed_without_answer(bool held) {
  std::function<void(const FeedPause&)> observer;
  FeedPause pause{};
  {
    std::lock_guard hold(lock_);
    const auto now = now_();
    if (closed_run_++ == 0) first_close_ = now;
    if (closed_run_ >= closed_run_limit && now - first_close_ >= closed_refusal_span) return true;
    if (now < resume_at_) return false;
    resume_at_ = now + next_backoff_;
    next_backoff_ = std::min(next_backoff_ * 2, longest_backoff);
    next_slot_ = std::max(next_slot_, resume_at_);
    status_ = held ? held_without_answer : 0;
    observer = observer_;
    pause = FeedPause{resume_at_, status_};
  }
  if (observer) observer(pause);
  return false;
}

milliseconds Throttle::no_connection() {
  std::lock_guard hold(lock_);
  const auto now = now_();
  if (!unconnected_since_) unconnected_since_ = now;
  return std::chrono::duration_cast<milliseconds>(now - *unconnected_since_);
}

void Throttle::connected() {
  std::lock_guard hold(lock_);
  unconnected_since_.reset();
}

milliseconds Throttle::next_start() {
  std::lock_guard hold(lock_);
  const auto now = now_();
  if (!paced_) return now < resume_at_ ? std::chrono::ceil<milliseconds>(resume_at_ - now) : milliseconds(0);
  const auto start = std::max({now, resume_at_, next_slot_});
  next_slot_ = start + spacing_;
  return std::chrono::ceil<milliseconds>(start - now);
}

milliseconds Throttle::held_for() {
  std::lock_guard hold(lock_);
  const auto now = now_();
  return now < resume_at_ ? std::chrono::ceil<milliseconds>(resume_at_ - now) : milliseconds(0);
}

std::optional<FeedPause> Throttle::pause_in_force() {
  std::lock_guard hold(lock_);
  if (now_() >= resume_at_) return std::nullopt;
  return FeedPause{resume_at_, status_};
}

void Throttle::on_pause(std::function<void(const FeedPause&)> observer) {
  std::lock_guard hold(lock_);
  observer_ = std::move(observer);
}

}  // namespace lrv::duka
