// The model's functions as strict as their reference passages: writes buffered until FileFlush or
// FileClose, open files not moved, FILE_WRITE against FILE_READ|FILE_WRITE, text lines up to CR LF,
// bin reads that need a length, CopyTicks' flags, time-outs on the clock, and the runs' bounds.
#include <gtest/gtest.h>

#include <functional>

#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {
namespace {

std::function<void()> body;
void entry() { body(); }

RunEnd run_body(ModelRun& run, std::function<void()> f) {
  body = std::move(f);
  return run.run(entry);
}

constexpr int text_write = FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON;

TEST(ModelFiles, WritesReachTheDiskAtFlushOrClose) {
  ModelRun run;
  std::vector<std::string> seen;
  run_body(run, [&] {
    int h = FileOpen("a.txt", text_write, '\t', CP_UTF8);
    FileWriteString(h, "one\n");
    seen.push_back(run.read("a.txt"));
    FileFlush(h);
    seen.push_back(run.read("a.txt"));
    FileWriteString(h, "two");
    seen.push_back(run.read("a.txt"));
    FileClose(h);
    seen.push_back(run.read("a.txt"));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "one\r\n", "one\r\n", "one\r\ntwo"}));
}

TEST(ModelFiles, AFileLeftOpenIsWrittenAtTheEnd) {
  ModelRun run;
  run_body(run, [] { FileWriteString(FileOpen("a.txt", text_write, '\t', CP_UTF8), "kept"); });
  EXPECT_EQ(run.read("a.txt"), "kept");
}

TEST(ModelFiles, AnOpenFileIsNotMoved) {
  ModelRun run;
  bool open_moved = true, closed_moved = false;
  int error = 0;
  run_body(run, [&] {
    int h = FileOpen("a.tmp", text_write, '\t', CP_UTF8);
    FileWriteString(h, "x");
    open_moved = FileMove("a.tmp", FILE_COMMON, "a.txt", FILE_COMMON | FILE_REWRITE);
    error = GetLastError();
    FileClose(h);
    closed_moved = FileMove("a.tmp", FILE_COMMON, "a.txt", FILE_COMMON | FILE_REWRITE);
  });
  EXPECT_FALSE(open_moved);
  EXPECT_EQ(error, ERR_CANNOT_OPEN_FILE);
  EXPECT_TRUE(closed_moved);
  EXPECT_EQ(run.read("a.txt"), "x");
}

TEST(ModelFiles, WriteAloneEmptiesAndReadWriteWritesFromTheStart) {
  struct Case {
    int flags;
    const char* after;
  };
  for (const Case& k : {Case{text_write, "ab"}, Case{text_write | FILE_READ, "ab23456789"}}) {
    ModelRun run;
    run.write("a.txt", "0123456789");
    run_body(run, [&] {
      int h = FileOpen("a.txt", k.flags, '\t', CP_UTF8);
      FileWriteString(h, "ab");
      FileClose(h);
    });
    EXPECT_EQ(run.read("a.txt"), k.after) << k.flags;
  }
}

TEST(ModelFiles, TextLinesEndAtCrLfAndBinReadsNeedALength) {
  ModelRun run;
  run.write("a.txt", "a\nb\r\nc");
  std::vector<std::string> text, bin;
  int bin_error = 0;
  run_body(run, [&] {
    int h = FileOpen("a.txt", FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
    while (!FileIsEnding(h)) text.push_back(FileReadString(h));
    FileClose(h);
    int b = FileOpen("a.txt", FILE_READ | FILE_BIN | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
    bin.push_back(FileReadString(b));
    bin_error = GetLastError();
    bin.push_back(FileReadString(b, 4));
    FileClose(b);
  });
  EXPECT_EQ(text, (std::vector<std::string>{"a\nb", "c"}));
  EXPECT_EQ(bin, (std::vector<std::string>{"", "a\nb\r"}));
  EXPECT_EQ(bin_error, ERR_FILE_BINSTRINGSIZE);
}

TEST(ModelTicks, CopyTicksHonoursItsFlags) {
  ModelRun run;
  ModelSymbol s;
  s.name = "DUKA";
  s.custom = true;
  s.ticks = {tick(1000), tick(2000), tick(3000)};
  s.ticks[1].flags = TICK_FLAG_LAST | TICK_FLAG_VOLUME;
  run.state.symbols.push_back(s);
  std::vector<int> got;
  run_body(run, [&] {
    array<MqlTick> ticks;
    for (int flags : {COPY_TICKS_ALL, COPY_TICKS_INFO, COPY_TICKS_TRADE}) {
      got.push_back(CopyTicks("DUKA", ticks, static_cast<uint>(flags), 1, 10));
      got.push_back(CopyTicksRange("DUKA", ticks, static_cast<uint>(flags), 0, 2500));
    }
  });
  EXPECT_EQ(got, (std::vector<int>{3, 2, 2, 1, 1, 1}));
}

TEST(ModelTicks, TheTickDatabaseSynchronisesOnTheClock) {
  ModelRun run;
  ModelSymbol s;
  s.name = "DUKA";
  s.custom = true;
  s.ticks = {tick(1000)};
  s.ticks_sync_ms = 60'000;
  run.state.symbols.push_back(s);
  std::vector<long long> seen;
  run_body(run, [&] {
    array<MqlTick> ticks;
    seen.push_back(CopyTicks("DUKA", ticks, COPY_TICKS_ALL, 1, 1));
    seen.push_back(GetLastError());
    seen.push_back(terminal().now_ms);
    ResetLastError();
    seen.push_back(CopyTicks("DUKA", ticks, COPY_TICKS_ALL, 1, 1));
    seen.push_back(GetLastError());
    seen.push_back(terminal().now_ms);
  });
  EXPECT_EQ(seen, (std::vector<long long>{0, ERR_HISTORY_TIMEOUT, 45'000, 1, 0, 60'000}));
}

TEST(ModelSeries, ATimeOutEndsOnTheClockNotInCalls) {
  ModelRun run;
  std::vector<MqlRates> bars;
  for (int k = 0; k < 4; ++k) bars.push_back(bar(1'700'000'000 + 60 * k));
  run.state.add_broker_symbol("EURUSD", bars).answer_ms = 1000;
  std::vector<int> got;
  const datetime from = 1'700'000'000, to = from + 300;
  run_body(run, [&] {
    array<MqlRates> rates;
    for (int k = 0; k < 3; ++k) got.push_back(CopyRates("EURUSD", PERIOD_M1, from, to, rates));
    Sleep(1000);
    got.push_back(CopyRates("EURUSD", PERIOD_M1, from, to, rates));
  });
  EXPECT_EQ(got, (std::vector<int>{2, 2, 2, 4}));
}

TEST(ModelRuns, ALoopIsEndedByTheRunsBounds) {
  ModelRun sleeps;
  EXPECT_EQ(run_body(sleeps,
                     [] {
                       for (;;) Sleep(1000);
                     })
                .ended,
            "ran past the run's clock bound");
  ModelRun spins;
  spins.state.wall_bound = std::chrono::milliseconds(50);
  EXPECT_EQ(run_body(spins,
                     [] {
                       for (;;) FileIsEnding(1);
                     })
                .ended,
            "ran past the run's time bound");
}

}  // namespace
}  // namespace lrv::mql5::testing
