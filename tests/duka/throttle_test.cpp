#include "duka/throttle.h"

#include <gtest/gtest.h>

using namespace lrv::duka;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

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
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.next_start(), milliseconds(0));
}

TEST(Throttle, EveryRequestWaitsOutTheRetryAfterThenOnePerSecond) {
  Clock clock;
  Throttle t(clock.reader());
  t.throttled(seconds(5));
  // Four workers asking at once get starts a second apart, from the end of the pause.
  EXPECT_EQ(t.next_start(), milliseconds(5000));
  EXPECT_EQ(t.next_start(), milliseconds(6000));
  EXPECT_EQ(t.next_start(), milliseconds(7000));
  EXPECT_EQ(t.next_start(), milliseconds(8000));
  clock.now += seconds(20);
  EXPECT_EQ(t.next_start(), milliseconds(0));
  EXPECT_EQ(t.next_start(), milliseconds(1000));
}

TEST(Throttle, WithoutRetryAfterTheBackoffDoublesUpToAMinute) {
  Clock clock;
  Throttle t(clock.reader(), milliseconds(0));
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) {
    t.throttled(std::nullopt);
    const auto wait = t.next_start();
    waits.push_back(wait.count());
    clock.now += wait;
  }
  EXPECT_EQ(waits, (std::vector<long>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  // An answer that is not throttled starts the backoff again.
  t.answered();
  t.throttled(std::nullopt);
  EXPECT_EQ(t.next_start(), milliseconds(2000));
}

TEST(Throttle, AnswersToRequestsSentBeforeThePauseDoNotDoubleIt) {
  Clock clock;
  Throttle t(clock.reader(), milliseconds(0));
  for (int worker = 0; worker < 16; ++worker) t.throttled(std::nullopt);
  EXPECT_EQ(t.next_start(), milliseconds(2000));
  clock.now += milliseconds(2000);
  t.throttled(std::nullopt);
  EXPECT_EQ(t.next_start(), milliseconds(4000));
}

TEST(Throttle, ARetryAfterIsHonouredUpToTenMinutes) {
  Clock clock;
  Throttle t(clock.reader());
  t.throttled(seconds(100000));
  EXPECT_EQ(t.next_start(), milliseconds(600000));
  // A shorter Retry-After while a longer pause runs does not cut it short.
  Throttle u(clock.reader());
  u.throttled(seconds(30));
  u.throttled(seconds(2));
  EXPECT_EQ(u.next_start(), milliseconds(30000));
}
