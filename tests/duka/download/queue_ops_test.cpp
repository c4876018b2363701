/*
 * Checks the queue operations one at a time on in-memory DownloadQueue values; no scheduler is
 * started here. Tests fill a queue through add_job, force states with set_state where a worker
 * would have changed them, then read the result back through job_statuses or the queue's own
 * fields. Ids start at 1 in the order of adding, so later tests name jobs by literal ids. Time is
 * passed in as an argument, which keeps expected hours and waiting times independent of when the
 * tests run.
 */
#include "duka/download/queue_ops.h"

#include <gtest/gtest.h>

#include <limits>

#include "duka/feed/throttle.h"
#include "tests/duka/scheduler_harness.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;

namespace {

// Midnight, so adding multiples of 3600 lands exactly on hour boundaries; far enough before now
// that short ranges from here are not cut.
const int64_t day0 = utc(2024, 3, 5);
// Also exactly midnight: the last whole hour is 31 May 23:00, which the cut ranges in
// ValidationTable count up to.
const int64_t now = utc(2024, 6, 1);

// The defaults form a request that add_job accepts, so a test varies only what it checks. The
// fields are filled by position, so this must follow the member order of EnqueueRequest.
EnqueueRequest job(const std::string& symbol, int64_t from, int64_t to, uint32_t threads = 1,
                   const std::string& kind = "ticks", const std::string& dest = "/cache") {
  return EnqueueRequest{symbol, 1e5, from, to, dest, threads, kind};
}

// Writes the status alone, under the queue's lock. Counters, position and run_started stay as they
// were, and an unknown id changes nothing.
void set_state(lrv::DownloadQueue& q, uint64_t id, lrv::JobState state) {
  std::lock_guard hold(q.lock);
  for (auto& j : q.jobs)
    if (j.id == id) j.status = state;
}

// Returns the ids in queue order, which is what the reorder and removal tests compare.
std::vector<uint64_t> ids(lrv::DownloadQueue& q) {
  std::vector<uint64_t> out;
  for (const auto& s : job_statuses(q)) out.push_back(s.id);
  return out;
}

}  // namespace

TEST(AddJob, ValidationTable) {
  struct Case {
    const char* name;
    EnqueueRequest request;
    std::string error;
    // Compared only for accepted requests; refused rows carry 0 as filler.
    uint64_t total_hours;
  };
  // Both ends of a range count, and from is first lowered to its hour. So day0 + 1 to day0 is one
  // hour, and 31 May 22:00 to INT64_MAX is cut to the hours 22 and 23, giving 2. The 2003 row
  // likewise keeps hours 0 and 1 of 1 January.
  const Case cases[] = {
      {"blank symbol", job("   ", day0, day0 + 3600), "symbol and dest_dir required", 0},
      {"blank symbol before the range test", job("   ", day0 + 7200, day0), "symbol and dest_dir required",
       0},
      {"empty dest", job("EURUSD", day0, day0, 1, "ticks", ""), "symbol and dest_dir required", 0},
      {"blank dest", job("EURUSD", day0, day0, 1, "ticks", " \t"), "symbol and dest_dir required", 0},
      {"to before from's hour", job("EURUSD", day0 + 3600, day0), "empty date range", 0},
      {"path in the symbol", job("../EURUSD", day0, day0), "invalid symbol: contains \"/\"", 0},
      {"dot-dot symbol", job("..", day0, day0), "invalid symbol: \".\" and \"..\" are not names", 0},
      {"from inside the hour after to", job("EURUSD", day0 + 1, day0), "", 1},
      {"equal ends", job("EURUSD", day0, day0), "", 1},
      {"one day of m1", job("EURUSD", day0, day0 + 86399, 1, "m1"), "", 24},
      {"before the feed's history, cut to 2003", job("EURUSD", utc(1990, 1, 1), utc(2003, 1, 1, 1)), "", 2},
      {"wholly before 2003", job("EURUSD", utc(1990, 1, 1), utc(1995, 1, 1)), "empty date range", 0},
      // The feed publishes an hour once it has ended: a range ends at the last whole hour.
      {"past the last whole hour, cut", job("EURUSD", utc(2024, 5, 31, 22), INT64_MAX), "", 2},
      {"to the end of tomorrow, cut", job("EURUSD", utc(2024, 5, 31), utc(2024, 6, 2, 23, 59, 59)), "", 24},
      {"the hour under way", job("EURUSD", utc(2024, 6, 1), utc(2024, 6, 1, 0, 30)), "empty date range", 0},
      {"wholly after now", job("EURUSD", utc(2024, 6, 3), utc(2024, 6, 9)), "empty date range", 0},
  };
  for (const auto& c : cases) {
    // A fresh queue for each case, so that index 0 and next_id speak of this request alone.
    lrv::DownloadQueue q;
    auto id = add_job(q, c.request, now);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT: after a refusal the list is empty and reading element 0 below
      // would be out of bounds.
      ASSERT_TRUE(id) << c.name << ": " << id.error;
      EXPECT_EQ(job_statuses(q)[0].total_hours, c.total_hours) << c.name;
    } else {
      EXPECT_EQ(id.error, c.error) << c.name;
      EXPECT_TRUE(q.jobs.empty()) << c.name;
      EXPECT_EQ(q.next_id.load(), 0u) << c.name;  // a refused job takes no id
    }
  }
}

TEST(AddJob, APointMustLieBetweenOneAndTenDecimals) {
  struct Case {
    double point;
    bool accepted;
  };
  // The odd values catch incomplete range tests: 5e-324 is positive yet far below 1, 1.0000001e10
  // lies just above the limit, and NaN compares false with both bounds, so a test that only looks
  // for values outside them would accept it.
  for (const Case& c : {Case{0, false}, Case{-0.0, false}, Case{-1e5, false}, Case{5e-324, false},
                        Case{0.999, false}, Case{std::numeric_limits<double>::infinity(), false},
                        Case{-std::numeric_limits<double>::infinity(), false},
                        Case{std::numeric_limits<double>::quiet_NaN(), false}, Case{1e308, false},
                        Case{1.0000001e10, false}, Case{std::numeric_limits<double>::max(), false},
                        Case{1, true}, Case{1e3, true}, Case{1e4, true}, Case{1e5, true}, Case{1e10, true}}) {
    lrv::DownloadQueue q;
    EnqueueRequest request = job("EURUSD", day0, day0);
    request.point = c.point;
    auto id = add_job(q, request, now);
    EXPECT_EQ(static_cast<bool>(id), c.accepted) << c.point;
    if (!c.accepted) {
      EXPECT_EQ(id.error, "point must be a number from 1 to 1e10") << c.point;
      EXPECT_TRUE(q.jobs.empty());
    }
  }
}

TEST(AddJob, StoresTheJobAsPassedAndNumbersFromOne) {
  lrv::DownloadQueue q;
  // The padded symbol and the odd 59 seconds must come back untouched. Only the hour count rounds:
  // from day0 + 59 to day0 + 7200 touches hours 0, 1 and 2, hence 3, while cur_unix keeps the raw
  // start.
  auto first = add_job(q, job(" eurusd ", day0 + 59, day0 + 7200, 3, "M1", "/c/x"), now);
  auto second = add_job(q, job("GBPUSD", day0, day0, 3), now);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first.value, 1u);
  EXPECT_EQ(*second.value, 2u);
  const auto s = job_statuses(q)[0];
  EXPECT_EQ(s.symbol, " eurusd ");
  EXPECT_EQ(s.kind, "M1");
  EXPECT_EQ(s.status, "pending");
  EXPECT_EQ(s.total_hours, 3u);  // "M1" is an hour tick job
  EXPECT_EQ(s.done_hours, 0u);
  EXPECT_EQ(s.cur_unix, day0 + 59);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(q.jobs[0].dest_dir, "/c/x");
  EXPECT_EQ(q.jobs[0].point, 1e5);
}

TEST(AddJob, WorkerCountIsClamped) {
  // The limits are 1 and 16. The last value is the largest uint32_t, which would turn into -1 if
  // the clamp went through a signed int.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {16, 16}, {17, 16}, {4294967295u, 16}};
  for (auto [threads, workers] : cases) {
    lrv::DownloadQueue q;
    ASSERT_TRUE(add_job(q, job("EURUSD", day0, day0, threads), now));
    EXPECT_EQ(q.workers.load(), workers) << threads;
  }
}

TEST(Reorder, MovesAnyJobAndClampsTheIndex) {
  lrv::DownloadQueue q;
  for (int i = 0; i < 3; ++i) add_job(q, job("EURUSD", day0, day0), now);
  // The index is the job's place in the finished list, and one past the end means last: moving 1
  // in {1, 2, 3} to 1000 gives {2, 3, 1}.
  EXPECT_TRUE(reorder_job(q, 1, 1000));
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{2, 3, 1}));
  EXPECT_TRUE(reorder_job(q, 1, 0));
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 2, 3}));
  // Being under way does not pin a job to its place.
  set_state(q, 3, lrv::JobState::running);
  EXPECT_TRUE(reorder_job(q, 3, 1));
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 3, 2}));
  EXPECT_FALSE(reorder_job(q, 99, 0));
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 3, 2}));
}

TEST(RemoveAndClear, KeepRunningJobsAndOrder) {
  lrv::DownloadQueue q;
  for (int i = 0; i < 6; ++i) add_job(q, job("EURUSD", day0, day0), now);
  set_state(q, 1, lrv::JobState::running);
  set_state(q, 2, lrv::JobState::done);
  set_state(q, 3, lrv::JobState::error);
  set_state(q, 5, lrv::JobState::stopped);
  set_state(q, 6, lrv::JobState::cancelled);
  remove_job(q, 1);  // running: stays
  remove_job(q, 99);
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  remove_job(q, 2);
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 3, 4, 5, 6}));
  // Drops the error, stopped and cancelled jobs 3, 5 and 6; what remains is job 1, running, and
  // job 4, still pending.
  clear_finished(q);
  EXPECT_EQ(ids(q), (std::vector<uint64_t>{1, 4}));
}

TEST(ResetForResume, OnlyFinishedJobsThatDidNotSucceed) {
  lrv::DownloadQueue q;
  for (int i = 0; i < 5; ++i) add_job(q, job("EURUSD", day0, day0 + 7200), now);
  set_state(q, 1, lrv::JobState::done);
  set_state(q, 2, lrv::JobState::running);
  set_state(q, 4, lrv::JobState::stopped);
  set_state(q, 5, lrv::JobState::error);
  // Moves the position and makes each hour counter of job 4 nonzero, so the zeros expected after
  // the reset prove that it cleared them.
  raise_job_position(q, 4, day0 + 3600);
  record_slot_done(q, 4, 120, 900);
  record_slot_error(q, 4, "boom");
  record_slot_cached(q, 4, true);
  EXPECT_FALSE(reset_job_for_resume(q, 1, "/other"));
  EXPECT_FALSE(reset_job_for_resume(q, 2, "/other"));
  EXPECT_FALSE(reset_job_for_resume(q, 3, "/other"));  // pending
  EXPECT_FALSE(reset_job_for_resume(q, 42, "/other"));
  EXPECT_TRUE(reset_job_for_resume(q, 4, "/other"));
  // Index 3 is job 4, as ids start at 1 and nothing was reordered.
  const auto s = job_statuses(q)[3];
  EXPECT_EQ(s.status, "pending");
  EXPECT_EQ(s.done_hours, 0u);
  EXPECT_EQ(s.failed_hours, 0u);
  EXPECT_EQ(s.cached_hours, 0u);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.cur_unix, day0);
  // Ticks and bytes are running totals that survive a resume, unlike the hour counters, which
  // start again because the whole range is walked anew.
  EXPECT_EQ(s.ticks, 120u);
  EXPECT_EQ(s.bytes, 900u);
  EXPECT_EQ(s.total_hours, 3u);
  EXPECT_EQ(q.jobs[3].dest_dir, "/other");
  EXPECT_TRUE(reset_job_for_resume(q, 5, "  "));  // a blank folder keeps the job's own
  EXPECT_EQ(q.jobs[4].dest_dir, "/cache");
}

TEST(ProgressOperations, FindTheJobByIdAndNeverMoveBack) {
  lrv::DownloadQueue q;
  add_job(q, job("EURUSD", day0, day0 + 7200), now);
  raise_job_position(q, 1, day0 + 7200);
  // A lower position is ignored, so cur_unix stays at day0 + 7200.
  raise_job_position(q, 1, day0 + 3600);
  record_slot_done(q, 1, 5, 50);
  record_slot_done(q, 1, 0, 0);
  record_slot_error(q, 1, "first");
  record_slot_error(q, 1, "second");
  record_slot_cached(q, 1, true);
  record_slot_cached(q, 1, false);
  record_slot_done(q, 7, 1, 1);  // no such job: nothing happens
  record_slot_cached(q, 7, true);
  const auto s = job_statuses(q)[0];
  EXPECT_EQ(s.cur_unix, day0 + 7200);
  // Two done, two failed and two cached calls each finish one slot, so 6. The flag of
  // record_slot_cached decides only whether cached_hours grows too, hence 1 there.
  EXPECT_EQ(s.done_hours, 6u);
  EXPECT_EQ(s.cached_hours, 1u);
  EXPECT_EQ(s.failed_hours, 2u);
  EXPECT_EQ(s.ticks, 5u);
  EXPECT_EQ(s.bytes, 50u);
  // The latest error replaces the earlier one, while failed_hours counts both.
  EXPECT_EQ(s.error, "second");
}

TEST(ProgressOperations, TimeLeftComesFromThePaceOfTheFetchedSlots) {
  using std::chrono::seconds;
  const std::chrono::steady_clock::time_point start{};
  struct Case {
    const char* name;
    lrv::JobState state;
    int fetched, found;
    seconds elapsed;
    std::optional<int64_t> left;
  };
  // A job of 100 slots; 2 s a fetched slot; slots found in the cache take no time.
  const Case cases[] = {
      {"nothing fetched yet", lrv::JobState::running, 0, 10, seconds(5), std::nullopt},
      {"10 fetched in 20 s: 90 left", lrv::JobState::running, 10, 0, seconds(20), 180},
      {"10 fetched and 40 found in 20 s: 50 left", lrv::JobState::running, 10, 40, seconds(20), 100},
      {"a pending job", lrv::JobState::pending, 10, 0, seconds(20), std::nullopt},
      {"a finished job", lrv::JobState::done, 10, 0, seconds(20), std::nullopt},
  };
  for (const auto& c : cases) {
    lrv::DukaJob j;
    j.status = c.state;
    j.total_hours = 100;
    // done_hours includes the slots found, so the fetched ones are done minus skipped. Time left
    // is elapsed / fetched * (total - done): 20 s / 10 * (100 - 50) = 100 s. With nothing fetched
    // there is no pace to divide by, hence nullopt.
    j.done_hours = static_cast<uint64_t>(c.fetched + c.found);
    j.skipped_hours = static_cast<uint64_t>(c.found);
    j.run_started = start;
    EXPECT_EQ(seconds_left(j, start + c.elapsed), c.left) << c.name;
  }
  // Through the queue: the slots found count as skipped.
  lrv::DownloadQueue q;
  // Both ends count, so this is 4 slots. After one found and one fetched in 4 s, 2 remain at 4 s
  // each, giving 8; were the found slot taken as fetched, the answer would be 4. run_started is
  // never set here, so it must still equal the default time point start.
  add_job(q, job("EURUSD", day0, day0 + 3 * 3600), now);
  set_state(q, 1, lrv::JobState::running);
  record_slot_cached(q, 1, false);
  record_slot_done(q, 1, 5, 50);
  EXPECT_EQ(job_statuses(q, start + seconds(4))[0].left_s, 8);
}

TEST(ProgressOperations, TheWaitingLineSaysWhatThePauseWaitsOut) {
  struct Case {
    long status;
    std::string during, after;
  };
  // Only the HTTP statuses leave a line after the pause, naming the pace that still holds; the two
  // kinds of unanswered connection leave none.
  const Case cases[] = {
      {0, "connections closed without an answer: waiting 5 s", ""},
      {held_without_answer, "connections held without an answer: waiting 5 s", ""},
      {429, "rate limited (429): waiting 5 s", "rate limited (429): at most one request every 1 s"},
      {502, "gateway error (502): waiting 5 s", "gateway error (502): at most one request every 1 s"},
      {504, "gateway error (504): waiting 5 s", "gateway error (504): at most one request every 1 s"},
  };
  for (const auto& c : cases) {
    lrv::DownloadQueue q;
    const uint64_t id = *add_job(q, job("EURUSD", day0, day0 + 3600), now).value;
    set_state(q, id, lrv::JobState::running);
    // One instant serves for both recording and reading, so exactly 5 s remain however slowly the
    // test runs; reading at 6 s falls past the pause.
    const auto at = std::chrono::steady_clock::now();
    record_feed_pause(q, id, at + std::chrono::seconds(5), c.status, std::chrono::milliseconds(1000));
    EXPECT_EQ(job_statuses(q, at)[0].waiting, c.during) << c.status;
    EXPECT_EQ(job_statuses(q, at + std::chrono::seconds(6))[0].waiting, c.after) << c.status;
  }
}
