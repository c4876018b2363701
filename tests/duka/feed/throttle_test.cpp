/*
 * Drives the throttle and the policy for failed transfers over a clock moved by hand, and checks
 * the waits, pauses and refusals they give back. A test hands its clock's reader to a Throttle,
 * reports what the feed did (throttled, answered, closed) and asks when a request may start or
 * whether the feed has turned the program away. Nothing sleeps: time passes where a test adds to
 * the clock, so the expected waits are exact. The last test runs tables of events through
 * TransferFailures, which takes its time from the throttle beneath it.
 */
#include "duka/feed/throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duka/feed/transfer_failures.h"

using namespace lrv::duka;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Time stands still until a test adds to `now`. The reader keeps a pointer to this object, so a
// Clock must outlive the throttle reading it and must stay where it is.
struct Clock {
  std::chrono::steady_clock::time_point now{};
  SteadyNow reader() {
    return [this] { return now; };
  }
};

}  // namespace

TEST(Throttle, UnpacedUntilTheFeedThrottles) {
  Clock clock;
  Throttle t(clock.reader());
  // No time passes between the calls, so with pacing on the second one would already give 1000.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.next_start(), milliseconds(0));
}

TEST(Throttle, EveryRequestWaitsOutTheRetryAfterThenOnePerSecond) {
  Clock clock;
  Throttle t(clock.reader());
  t.throttled(seconds(5), 503);
  // Four workers asking at once get starts a second apart, from the end of the pause.
  EXPECT_EQ(t.next_start(), milliseconds(5000));
  EXPECT_EQ(t.next_start(), milliseconds(6000));
  EXPECT_EQ(t.next_start(), milliseconds(7000));
  EXPECT_EQ(t.next_start(), milliseconds(8000));
  // The last start was booked for 8 s, so at 20 s both the pause and the bookings are past. The
  // first start is immediate, but the spacing of one second stays in force.
  clock.now += seconds(20);
  EXPECT_EQ(t.next_start(), milliseconds(0));
  EXPECT_EQ(t.next_start(), milliseconds(1000));
}

TEST(Throttle, WithoutRetryAfterTheBackoffDoublesUpToAMinute) {
  Clock clock;
  // A spacing of 0 between starts, so each wait read below is the pause alone.
  Throttle t(clock.reader(), milliseconds(0));
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) {
    t.throttled(std::nullopt, 503);
    const auto wait = t.next_start();
    waits.push_back(wait.count());
    // Moves to the very end of the pause, so the next throttled answer opens a new pause and
    // doubles the backoff.
    clock.now += wait;
  }
  // 2 s doubled five times would be 64 s, which is cut to 60 s.
  EXPECT_EQ(waits, (std::vector<long>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  // An answer that is not throttled starts the backoff again.
  t.answered();
  t.throttled(std::nullopt, 503);
  EXPECT_EQ(t.next_start(), milliseconds(2000));
}

TEST(Throttle, AnswersToRequestsSentBeforeThePauseDoNotDoubleIt) {
  Clock clock;
  Throttle t(clock.reader(), milliseconds(0));
  // The first answer opens a pause of 2 s. The other fifteen arrive inside it and leave it as it
  // is.
  for (int worker = 0; worker < 16; ++worker) t.throttled(std::nullopt, 503);
  EXPECT_EQ(t.next_start(), milliseconds(2000));
  clock.now += milliseconds(2000);
  // The clock stands exactly at the end of the pause, which already counts as outside it, so this
  // answer doubles the wait to 4 s.
  t.throttled(std::nullopt, 503);
  EXPECT_EQ(t.next_start(), milliseconds(4000));
}

TEST(Throttle, ARetryAfterIsHonouredUpToTenMinutes) {
  Clock clock;
  Throttle t(clock.reader());
  // 100000 s is cut to 600 s.
  t.throttled(seconds(100000), 503);
  EXPECT_EQ(t.next_start(), milliseconds(600000));
  // A shorter Retry-After while a longer pause runs does not cut it short.
  Throttle u(clock.reader());
  u.throttled(seconds(30), 503);
  // This pause would end at 2 s, before the running one ends at 30 s; the later end holds.
  u.throttled(seconds(2), 503);
  EXPECT_EQ(u.next_start(), milliseconds(30000));
}

TEST(Throttle, APauseHoldsTheStartsBookedBeforeIt) {
  Clock clock;
  Throttle t(clock.reader());
  t.throttled(seconds(1), 503);
  // Three workers booked one second apart after the first pause.
  EXPECT_EQ(t.next_start(), milliseconds(1000));
  EXPECT_EQ(t.next_start(), milliseconds(2000));
  EXPECT_EQ(t.next_start(), milliseconds(3000));
  clock.now += milliseconds(1500);
  // At 1.5 s the first pause, which ended at 1 s, is over. held_for() looks at the pause and not
  // at bookings, so it gives 0 although starts at 2 s and 3 s are still to come.
  EXPECT_EQ(t.held_for(), milliseconds(0));
  // A pause of 20 s comes: the workers waking at their booked starts are held by it, and booked
  // again after it, a second apart.
  t.throttled(seconds(20), 503);
  // The clock is now at 2 s and the second pause runs from 1.5 s to 21.5 s, which leaves 19500 ms.
  clock.now += milliseconds(500);
  EXPECT_EQ(t.held_for(), milliseconds(19500));
  EXPECT_EQ(t.next_start(), milliseconds(19500));
  EXPECT_EQ(t.next_start(), milliseconds(20500));
  const auto pause = t.pause_in_force();
  // ASSERT and not EXPECT, because the next check dereferences the pause.
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->status, 503);
  clock.now += seconds(20);
  EXPECT_EQ(t.held_for(), milliseconds(0));
  EXPECT_FALSE(t.pause_in_force());
}

TEST(Throttle, EachNewPauseIsTold) {
  Clock clock;
  Throttle t(clock.reader(), milliseconds(0));
  std::vector<long> told;
  t.on_pause([&](const FeedPause& p) { told.push_back(p.status); });
  t.throttled(std::nullopt, 503);
  t.throttled(std::nullopt, 503);  // inside the pause: no new one
  // 3 s outlasts the pause of 2 s opened by the first 503, so the 429 opens a second one and is
  // told.
  clock.now += seconds(3);
  t.throttled(seconds(4), 429);
  EXPECT_EQ(told, (std::vector<long>{503, 429}));
}

TEST(Throttle, ARunOfClosedConnectionsEndsOnlyWithoutAnAnswerBetween) {
  Clock clock;
  Throttle t(clock.reader());
  // Counting from 1 makes one close fewer than the limit, so the run is still one short when the
  // loop ends.
  for (int i = 1; i < Throttle::closed_run_limit; ++i) EXPECT_FALSE(t.closed_without_answer());
  clock.now += Throttle::closed_refusal_span;
  // The span has passed, but an answer ends the run, and the closes after it count from the start
  // again.
  t.answered();
  for (int i = 1; i < Throttle::closed_run_limit; ++i) EXPECT_FALSE(t.closed_without_answer());
  clock.now += Throttle::closed_refusal_span;
  // A throttled answer is an answer too, and ends the run in the same way.
  t.throttled(seconds(1), 503);
  for (int i = 1; i < Throttle::closed_run_limit; ++i) EXPECT_FALSE(t.closed_without_answer());
  clock.now += Throttle::closed_refusal_span;
  // This close brings the unbroken run to the limit after the span has passed, so both conditions
  // hold.
  EXPECT_TRUE(t.closed_without_answer());
}

TEST(Throttle, ABurstOfClosesIsABlipThatKeepsTheBackoff) {
  Clock clock;
  Throttle t(clock.reader());
  // Sixteen workers' connections reset at once: no refusal, one pause of the first backoff step.
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(t.closed_without_answer()) << i;
  EXPECT_EQ(t.held_for(), milliseconds(2000));
  EXPECT_EQ(t.next_start(), milliseconds(2000));
  clock.now += seconds(2);
  // The pause has just run out, so this close opens the next one, doubled to 4 s.
  EXPECT_FALSE(t.closed_without_answer());
  EXPECT_EQ(t.held_for(), milliseconds(4000));
  // Still closing after the refusal span: the feed turns the program away.
  clock.now += Throttle::closed_refusal_span;
  EXPECT_TRUE(t.closed_without_answer());
}

TEST(Throttle, ThrottledAnswersWithNoOtherBetweenRefuseOnceTheySpanMoreThanTheRefusalSpan) {
  Clock clock;
  Throttle t(clock.reader(), milliseconds(1000), seconds(900));
  EXPECT_EQ(t.refusal_span(), seconds(900));
  EXPECT_FALSE(t.throttled_past_span());
  t.throttled(seconds(600), 429);
  clock.now += seconds(600);
  t.throttled(seconds(600), 429);
  EXPECT_FALSE(t.throttled_past_span()) << "600 s, no longer than the longest pause";
  clock.now += seconds(300);
  t.throttled(std::nullopt, 503);
  EXPECT_FALSE(t.throttled_past_span()) << "exactly the span";
  // 901 s after the first throttled answer. None is reported at this moment: throttled_past_span()
  // reads the clock itself, and exactly 900 s was not enough.
  clock.now += seconds(1);
  EXPECT_TRUE(t.throttled_past_span());
  // An answer starts the span again from the next throttled one.
  t.answered();
  EXPECT_FALSE(t.throttled_past_span());
  // Time after the answer counts for nothing; the new span begins with the 429 below.
  clock.now += seconds(5000);
  t.throttled(std::nullopt, 429);
  clock.now += seconds(900);
  EXPECT_FALSE(t.throttled_past_span());
  clock.now += seconds(1);
  EXPECT_TRUE(t.throttled_past_span());
}

TEST(Throttle, APauseForHeldConnectionsSaysSo) {
  Clock clock;
  Throttle t(clock.reader());
  std::vector<long> statuses;
  t.on_pause([&](const FeedPause& pause) { statuses.push_back(pause.status); });
  EXPECT_FALSE(t.closed_without_answer(true));
  // The clock has to leave the first pause, since a close inside a pause opens no new one and
  // nothing would be told.
  clock.now += seconds(10);
  EXPECT_FALSE(t.closed_without_answer(false));
  EXPECT_EQ(statuses, (std::vector<long>{held_without_answer, 0}));
}

TEST(TransferFailures, EachRunOfFailedTransfersReadsOverTheThrottlesClock) {
  using K = HttpReply::Kind;
  using Step = FailureStep::Kind;
  // A failed transfer at `after` ms since the one before; `answered` stands for an answer of this
  // fetch, `connected` for a connection another request of the run made.
  struct Event {
    K kind;
    std::string error;
    long after = 0;
    Step step = Step::ask_again;
    long pause = -1;  // -1: not looked at
  };
  // The text "connected" on the second event is a mark for the loop below, which then calls
  // throttle.connected() and reports no failure.
  const Event answer{K::answered, "", 0};
  const Event elsewhere{K::closed, "connected", 0};
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  // Same kind, different text: three of one in a row end the job, while the two mixed only use up
  // attempts.
  const Event tls{K::handshake_failed, "SSL certificate problem: self-signed certificate"};
  const Event reset{K::handshake_failed, "Recv failure: Connection reset by peer"};
  // The helpers return changed copies, so they nest: ends(at(refused, 30000)) sets the delay and
  // then the expected step.
  auto ends = [](Event e) {
    e.step = Step::end_the_job;
    return e;
  };
  auto fails = [](Event e) {
    e.step = Step::fail;
    return e;
  };
  auto at = [](Event e, long after, long pause = -1) {
    e.after = after;
    e.pause = pause;
    return e;
  };
  const Event refused{K::unreachable, "Failed to connect to 127.0.0.1 port 9"};
  // In the doubling case the last event comes at 20400 ms, still under the span of 30 s. In the
  // last case the connection makes the failure at 31 s the first of a new span, so 60 s is only 29
  // s into it and 61 s ends the job.
  const Case cases[] = {
      {"a handshake failed the same way three times ends the job", {tls, tls, ends(tls)}},
      {"every handshake reset ends it too", {reset, reset, ends(reset)}},
      {"one failed handshake between answers is a blip", {tls, answer, tls, answer, tls, answer, tls}},
      {"handshakes failed in other ways fail the file at the 4th attempt", {tls, reset, tls, fails(reset)}},
      {"no connection doubles its pause up to 8 s and counts no attempt",
       {at(refused, 0, 400), at(refused, 400, 800), at(refused, 800, 1600), at(refused, 1600, 3200),
        at(refused, 3200, 6400), at(refused, 6400, 8000), at(refused, 8000, 8000)}},
      {"no connection through the span of 30 s ends the job", {refused, ends(at(refused, 30000))}},
      {"a connection between starts the span again",
       {refused, at(refused, 29000), elsewhere, at(refused, 2000), at(refused, 29000),
        ends(at(refused, 1000))}},
  };
  for (const auto& c : cases) {
    // Everything is new for each case, so no run or span carries over from the case before.
    Clock clock;
    Throttle throttle(clock.reader());
    TransferFailures failures(throttle);
    int attempt = 1;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      clock.now += milliseconds(e.after);
      if (e.kind == K::answered) {
        failures.answered();
        attempt = 1;
        continue;
      }
      if (e.error == "connected") {
        throttle.connected();
        continue;
      }
      HttpReply reply;
      reply.kind = e.kind;
      reply.error = e.error;
      // The caller keeps the attempt number. In the case of mixed handshakes it is 1, 2, 3 and
      // then 4, where the file fails.
      const FailureStep step = failures.failed(reply, attempt);
      EXPECT_EQ(step.kind, e.step) << c.name << ", event " << i;
      if (e.pause >= 0) {
        EXPECT_EQ(step.pause, milliseconds(e.pause)) << c.name << ", event " << i;
      }
      if (step.kind == Step::end_the_job) {
        EXPECT_EQ(step.error, e.error) << c.name;
      }
      if (step.kind == Step::fail) {
        EXPECT_EQ(step.error, "network: " + e.error) << c.name;
      }
      if (step.kind != Step::ask_again) continue;
      // An unreachable feed uses up no attempt; its limit is the span of time instead.
      EXPECT_EQ(step.counts_attempt, e.kind != K::unreachable) << c.name << ", event " << i;
      if (step.counts_attempt) ++attempt;
    }
  }
}
