// The model's functions as strict as their reference passages: writes buffered until FileFlush or
// FileClose, open files not moved, sharing modes, the ranks of the type and code flags, FILE_WRITE
// against FILE_READ|FILE_WRITE, text lines up to CR LF, bin reads that need a length, CopyTicks'
// flags, time-outs on the clock with part of the ticks, the Market Watch part saved later, tick
// flags from values, series order, first dates from local history, and the runs' bounds.
#include <gtest/gtest.h>

#include <functional>

#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {
namespace {

// The closure of the current run. It sits in a global because entry, the function handed to
// ModelRun::run, takes no arguments and captures nothing; one run at a time can therefore use it.
std::function<void()> body;
void entry() { body(); }

// Replaces the closure left by the previous run before starting. A body may capture a test's
// locals by reference because run executes it before returning, but the stored closure must not be
// called after that test has ended.
RunEnd run_body(ModelRun& run, std::function<void()> f) {
  body = std::move(f);
  return run.run(entry);
}

// Has neither FILE_READ nor a share flag: opening with it empties an existing file, and a second
// open of the same file fails while the handle is open.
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
  // One entry for the state after the first write, the flush, the second write and the close. The
  // "\n" given to the text file arrives as CR LF, while "two" stays in the buffer until the close.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "one\r\n", "one\r\n", "one\r\ntwo"}));
}

TEST(ModelFiles, AFileLeftOpenIsWrittenAtTheEnd) {
  ModelRun run;
  // The handle is dropped without FileFlush or FileClose, so the text can reach the disk only
  // through the end of the run.
  run_body(run, [] { FileWriteString(FileOpen("a.txt", text_write, '\t', CP_UTF8), "kept"); });
  EXPECT_EQ(run.read("a.txt"), "kept");
}

TEST(ModelFiles, AnOpenFileIsNotMoved) {
  ModelRun run;
  // Both start at the opposite of what is expected, so a body that stops early fails the test.
  bool open_moved = true, closed_moved = false;
  int error = 0;
  run_body(run, [&] {
    int h = FileOpen("a.tmp", text_write, '\t', CP_UTF8);
    FileWriteString(h, "x");
    open_moved = FileMove("a.tmp", FILE_COMMON, "a.txt", FILE_COMMON | FILE_REWRITE);
    // Read before the close and the second move, so it belongs to the refused move.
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
  // With FILE_WRITE alone the ten digits are gone before "ab" is written. With FILE_READ added
  // they are kept and writing starts at position 0, so "ab" covers "01" and "23456789" remains.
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

TEST(ModelFiles, AnOpenFileSharesOnlyWhatItsFlagsShare) {
  struct Case {
    int first, second;
    bool opens;
  };
  const int read = FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON;
  // Both opens must allow the other's access. In the second case the reader admits a writer, yet
  // the open fails because the writer does not admit the reader; the third case adds
  // FILE_SHARE_READ and succeeds. Two readers also need FILE_SHARE_READ on both sides.
  for (const Case& k :
       {Case{read, text_write, false}, Case{read | FILE_SHARE_WRITE, text_write, false},
        Case{read | FILE_SHARE_WRITE, text_write | FILE_SHARE_READ, true}, Case{read, read, false},
        Case{read | FILE_SHARE_READ, read | FILE_SHARE_READ, true}, Case{text_write, read, false}}) {
    ModelRun run;
    run.write("a.txt", "x");
    int second = 0, error = 0;
    run_body(run, [&] {
      int h = FileOpen("a.txt", k.first, '\t', CP_UTF8);
      second = FileOpen("a.txt", k.second, '\t', CP_UTF8);
      // Taken before the closes, one of which receives INVALID_HANDLE in the refused cases.
      error = GetLastError();
      FileClose(h);
      FileClose(second);
    });
    EXPECT_EQ(second != INVALID_HANDLE, k.opens) << k.first << " then " << k.second;
    EXPECT_EQ(error, k.opens ? 0 : ERR_CANNOT_OPEN_FILE) << k.first << " then " << k.second;
  }
}

// FILE_CSV outranks FILE_BIN, which outranks FILE_TXT, and no type flag is FILE_CSV; FILE_UNICODE
// outranks FILE_ANSI.
TEST(ModelFiles, TheTypeAndCodeFlagsRank) {
  struct Case {
    int flags;
    std::string bytes;
    std::string first;
  };
  // The length is given because the bytes contain zeros, at which a plain C string would end. The
  // byte order mark is a literal of its own so that the letter "a" is not read as a further hex
  // digit of \xFE.
  const std::string utf16 = std::string(
      "\xFF\xFE"
      "a\0\t\0b\0",
      8);
  // The first string read tells the types apart: a text file gives the whole line with its tab, a
  // CSV file stops at the tab and gives "a", and a binary file read without a length gives
  // nothing.
  for (const Case& k :
       {Case{FILE_TXT | FILE_ANSI, "a\tb\r\n", "a\tb"}, Case{FILE_TXT | FILE_BIN | FILE_ANSI, "a\tb", ""},
        Case{FILE_BIN | FILE_CSV | FILE_ANSI, "a\tb", "a"},
        Case{FILE_TXT | FILE_CSV | FILE_ANSI, "a\tb", "a"}, Case{FILE_ANSI, "a\tb", "a"},
        Case{FILE_TXT | FILE_UNICODE | FILE_ANSI, utf16, "a\tb"}}) {
    ModelRun run;
    run.write("a.txt", k.bytes);
    std::string first;
    run_body(run, [&] {
      int h = FileOpen("a.txt", FILE_READ | FILE_COMMON | k.flags, '\t', CP_UTF8);
      first = FileReadString(h);
      FileClose(h);
    });
    EXPECT_EQ(first, k.first) << k.flags;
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
    // Without a length the read fails and leaves the position where it was, so the next read of 4
    // still begins at the first byte and returns a, LF, b and CR.
    bin.push_back(FileReadString(b));
    bin_error = GetLastError();
    bin.push_back(FileReadString(b, 4));
    FileClose(b);
  });
  EXPECT_EQ(text, (std::vector<std::string>{"a\nb", "c"}));
  EXPECT_EQ(bin, (std::vector<std::string>{"", "a\nb\r"}));
  EXPECT_EQ(bin_error, ERR_FILE_BINSTRINGSIZE);
}

// Returns the stored element, not the local copy, so a test can go on setting its ticks and bars.
// It is selected because CustomTicksAdd refuses a symbol outside Market Watch.
ModelSymbol& custom_symbol(ModelRun& run) {
  ModelSymbol s;
  s.name = "DUKA";
  s.custom = true;
  s.selected = true;
  run.state.symbols.push_back(s);
  return run.state.symbols.back();
}

TEST(ModelTicks, CopyTicksHonoursItsFlags) {
  ModelRun run;
  ModelSymbol s;
  s.name = "DUKA";
  s.custom = true;
  s.ticks = {tick(1000), tick(2000), tick(3000)};
  // Makes the middle tick a trade tick without bid or ask flags, so COPY_TICKS_INFO skips it and
  // COPY_TICKS_TRADE finds it alone.
  s.ticks[1].flags = TICK_FLAG_LAST | TICK_FLAG_VOLUME;
  run.state.symbols.push_back(s);
  std::vector<int> got;
  run_body(run, [&] {
    array<MqlTick> ticks;
    for (int flags : {COPY_TICKS_ALL, COPY_TICKS_INFO, COPY_TICKS_TRADE}) {
      // The start is 1 because 0 would ask for the last ticks instead. The range call below ends
      // at 2500 and so loses the tick at 3000: ALL gives 3 and 2, INFO 2 and 1, TRADE 1 and 1.
      got.push_back(CopyTicks("DUKA", ticks, static_cast<uint>(flags), 1, 10));
      got.push_back(CopyTicksRange("DUKA", ticks, static_cast<uint>(flags), 0, 2500));
    }
  });
  EXPECT_EQ(got, (std::vector<int>{3, 2, 2, 1, 1, 1}));
}

TEST(ModelTicks, TheTickDatabaseSynchronisesOnTheClock) {
  ModelRun run;
  ModelSymbol& s = custom_symbol(run);
  s.ticks = {tick(1000), tick(2000), tick(3000), tick(4000)};
  // Longer than the 45 s one call waits. The first call stops at 45,000 with the ticks 3000 and
  // 4000 to answer from; the second needs 15 s more, reaches 60,000 and answers from all four.
  s.ticks_sync_ms = 60'000;
  std::vector<long long> seen;
  run_body(run, [&] {
    array<MqlTick> ticks;
    for (int k = 0; k < 2; ++k) {
      // A successful CopyTicks does not clear the error, so without this the second pass would
      // still report the time-out of the first.
      ResetLastError();
      seen.push_back(CopyTicks("DUKA", ticks, COPY_TICKS_ALL, 1, 1));
      seen.push_back(ticks[0].time_msc);
      seen.push_back(GetLastError());
      seen.push_back(terminal().now_ms);
    }
  });
  // the time-out answers from the newer half read so far, with its error set
  EXPECT_EQ(seen, (std::vector<long long>{1, 3000, ERR_HISTORY_TIMEOUT, 45'000, 1, 1000, 0, 60'000}));
}

TEST(ModelTicks, ATimedOutRangeAnswersPartOfItsTicks) {
  ModelRun run;
  ModelSymbol& s = custom_symbol(run);
  s.ticks = {tick(1000), tick(2000), tick(3000), tick(4000)};
  // About 35 years in milliseconds, so the wait cannot end in synchronisation. The range then
  // holds the newer half, 3000 and 4000, and the call returns that count rather than -1.
  s.ticks_sync_ms = 1LL << 40;
  int got = 0, error = 0;
  run_body(run, [&] {
    array<MqlTick> ticks;
    got = CopyTicksRange("DUKA", ticks, COPY_TICKS_ALL, 1000, 4000);
    error = GetLastError();
  });
  EXPECT_EQ(got, 2);
  EXPECT_EQ(error, ERR_HISTORY_TIMEOUT);
}

// Of a call of more than 256 ticks the last 128 go through Market Watch, of a smaller call every
// tick; the terminal saves them to the tick database later, and they replace nothing.
TEST(ModelTicks, TheMarketWatchPartIsSavedLater) {
  struct Case {
    int sent;
    size_t at_once, later;
  };
  // the old tick lies among the new ones: only a direct part replaces it
  for (const Case& k : {Case{2, 1, 3}, Case{300, 172, 300}}) {
    ModelRun run;
    custom_symbol(run).ticks = {tick(1'000'000 + 500)};
    std::vector<size_t> held;
    run_body(run, [&] {
      array<MqlTick> ticks;
      for (int i = 0; i < k.sent; ++i) ticks.items.push_back(tick(1'000'000 + i * 10));
      CustomTicksAdd("DUKA", ticks);
      array<MqlTick> got;
      held.push_back(static_cast<size_t>(CopyTicksRange("DUKA", got, COPY_TICKS_ALL, 1, 0)));
      // Lets the clock pass the moment at which the Market Watch part is saved; the copy before it
      // sees the direct part alone.
      Sleep(1000);
      held.push_back(static_cast<size_t>(CopyTicksRange("DUKA", got, COPY_TICKS_ALL, 1, 0)));
    });
    EXPECT_EQ(held, (std::vector<size_t>{k.at_once, k.later})) << k.sent;
  }
}

TEST(ModelTicks, TheTerminalSetsTickFlagsFromValues) {
  ModelRun run;
  custom_symbol(run);
  run_body(run, [] {
    array<MqlTick> ticks;
    MqlTick t = tick(1000);
    t.flags = TICK_FLAG_BID;
    t.volume_real = 0.75;
    ticks.items.push_back(t);
    // A fresh tick, so the volume_real of the first does not carry over. Its flags claim an ask
    // and a volume that its values lack, whereas the first tick's flags leave out both.
    t = tick(2000);
    t.ask = 0;
    t.flags = TICK_FLAG_BID | TICK_FLAG_ASK | TICK_FLAG_VOLUME;
    ticks.items.push_back(t);
    CustomTicksAdd("DUKA", ticks);
  });
  const auto& stored = run.state.find("DUKA")->ticks;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].flags, TICK_FLAG_BID | TICK_FLAG_ASK | TICK_FLAG_VOLUME);
  EXPECT_EQ(stored[1].flags, TICK_FLAG_BID);
}

// A custom symbol's bars and ticks are two histories: each delete takes its own only, and the
// ticks taken in build the bars of their minutes; a digits or point change deletes both.
TEST(ModelTicks, BarsAndTicksAreTwoHistories) {
  // A whole minute (28,333,333 * 60), as bars are matched to ticks by the minute's start. Being a
  // constant, it can be read by the lambdas below that capture nothing.
  const datetime m0 = 1'699'999'980;
  auto history = [](ModelRun& run) {
    ModelSymbol& s = custom_symbol(run);
    s.ticks = {tick(m0 * 1000), tick((m0 + 60) * 1000)};
    s.bars = bars_from_ticks(s.ticks);
    // A third bar with no tick behind it, so the counts of bars and ticks differ from the start.
    // The returned pointer leads into run.state and is valid only while that run lives.
    s.bars.push_back(bar(m0 + 120));
    return &s;
  };
  struct Case {
    const char* name;
    std::function<void()> call;
    size_t ticks, bars;
  };
  // Deleting ticks leaves 3 bars and deleting bars leaves 2 ticks. In the last case the ticks go
  // first, then one new tick rebuilds the third minute's bar, while the two older bars stay
  // without ticks: 1 tick, 3 bars.
  const Case cases[] = {
      {"CustomTicksDelete", [] { CustomTicksDelete("DUKA", 0, (m0 + 180) * 1000); }, 0, 3},
      {"CustomRatesDelete", [] { CustomRatesDelete("DUKA", 0, m0 + 180); }, 2, 0},
      {"digits", [] { CustomSymbolSetInteger("DUKA", SYMBOL_DIGITS, 3); }, 0, 0},
      {"point", [] { CustomSymbolSetDouble("DUKA", SYMBOL_POINT, 0.001); }, 0, 0},
      {"CustomTicksAdd",
       [] {
         array<MqlTick> ticks;
         ticks.items.push_back(tick((m0 + 120) * 1000 + 5, 1.5));
         CustomTicksDelete("DUKA", 0, (m0 + 180) * 1000);
         CustomTicksAdd("DUKA", ticks);
         // A single tick goes through Market Watch, so it is due only after a delay on the clock;
         // the call that follows names the symbol once that has passed, and its answer is not
         // used.
         Sleep(1000);
         SymbolInfoInteger("DUKA", SYMBOL_DIGITS);
       },
       1, 3},
  };
  for (const Case& k : cases) {
    ModelRun run;
    ModelSymbol* s = history(run);
    run_body(run, k.call);
    EXPECT_EQ(s->ticks.size(), k.ticks) << k.name;
    EXPECT_EQ(s->bars.size(), k.bars) << k.name;
  }
  // The same addition without the delete, now checking bar contents. The tick lies 5 ms into the
  // minute m0 + 120, so that bar alone is rebuilt and closes at 1.5.
  ModelRun run;
  ModelSymbol* s = history(run);
  run_body(run, [] {
    array<MqlTick> ticks;
    ticks.items.push_back(tick((m0 + 120) * 1000 + 5, 1.5));
    CustomTicksAdd("DUKA", ticks);
    Sleep(1000);
    SymbolInfoInteger("DUKA", SYMBOL_DIGITS);
  });
  ASSERT_EQ(s->bars.size(), 3u);
  EXPECT_EQ(s->bars[2].close, 1.5) << "the minute the tick reaches is built anew";
  EXPECT_EQ(s->bars[0].close, 1.23457) << "the other minutes keep their bars";
}

TEST(ModelSeries, ASeriesArrayIndexesTheNewestFirst) {
  ModelRun run;
  run.state.add_broker_symbol("EURUSD", {bar(1'700'000'000), bar(1'700'000'060), bar(1'700'000'120)});
  std::vector<datetime> seen;
  RunEnd end = run_body(run, [&] {
    array<MqlRates> rates;
    // The datetime casts pick the overload by dates. Both numbers fit an int, so without the casts
    // they would be taken as a position and a count.
    CopyRates("EURUSD", PERIOD_M1, datetime(1'700'000'000), datetime(1'700'000'120), rates);
    seen.push_back(rates[0].time);
    ArraySetAsSeries(rates, true);
    seen.push_back(rates[0].time);
    // Position 0 and count 2 copy the two newest bars, stored oldest first. The series setting
    // outlasts the copy, so index 0 still reads the newest.
    CopyRates("EURUSD", PERIOD_M1, 0, 2, rates);
    seen.push_back(rates[0].time);
    seen.push_back(rates[1].time);
  });
  EXPECT_FALSE(end.ended) << end.ended.value_or("");
  EXPECT_EQ(seen, (std::vector<datetime>{1'700'000'000, 1'700'000'120, 1'700'000'120, 1'700'000'060}));
}

// Before the series is loaded its first date is that of the history on disk, not 0.
TEST(ModelSeries, TheFirstDateComesFromLocalHistoryFirst) {
  ModelRun run;
  ModelSymbol& s = run.state.add_broker_symbol("EURUSD", {bar(1'700'000'000), bar(1'700'000'060)});
  s.load_ms = 10'000;
  s.local_first = 1'699'000'000;
  std::vector<mql_long> seen;
  run_body(run, [&] {
    seen.push_back(SeriesInfoInteger("EURUSD", PERIOD_M1, SERIES_FIRSTDATE));
    // Called to start the load, which SeriesInfoInteger does not do; without it the pause would
    // change nothing and the second answer would again be local_first. The pause equals load_ms,
    // which is just enough.
    Bars("EURUSD", PERIOD_M1);
    Sleep(10'000);
    seen.push_back(SeriesInfoInteger("EURUSD", PERIOD_M1, SERIES_FIRSTDATE));
  });
  EXPECT_EQ(seen, (std::vector<mql_long>{1'699'000'000, 1'700'000'000}));
}

TEST(ModelSeries, ATimeOutEndsOnTheClockNotInCalls) {
  ModelRun run;
  std::vector<MqlRates> bars;
  for (int k = 0; k < 4; ++k) bars.push_back(bar(1'700'000'000 + 60 * k));
  run.state.add_broker_symbol("EURUSD", bars).answer_ms = 1000;
  std::vector<int> got;
  // The span must stay the same in all four copies, since the time-out is counted from the first
  // copy of that symbol, start and stop. It ends after the last bar, which still answers the bars
  // held.
  const datetime from = 1'700'000'000, to = from + 300;
  run_body(run, [&] {
    array<MqlRates> rates;
    // Repeating the call does not move the clock, so three tries each give the newer 2 of 4 bars;
    // the pause of answer_ms below brings all 4.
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
  // a loop that never sleeps is ended by the model's count of calls, whatever the machine's load
  ModelRun spins;
  EXPECT_EQ(run_body(spins,
                     [] {
                       for (;;) FileIsEnding(1);
                     })
                .ended,
            "ran past the run's call bound");
  ModelRun hangs;
  // Removes the call bound so that this loop, which does not move the clock either, can be stopped
  // by real time alone, here after 50 ms.
  hangs.state.call_bound.reset();
  hangs.state.wall_bound = std::chrono::milliseconds(50);
  EXPECT_EQ(run_body(hangs,
                     [] {
                       for (;;) FileIsEnding(1);
                     })
                .ended,
            "ran past the run's time bound");
}

}  // namespace
}  // namespace lrv::mql5::testing
