#include "duka/feed/bi5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/duka/bi5_fixtures.h"

using namespace lrv::duka;
using namespace lrv::duka::testing;

TEST(LzmaUnpack, AllThreeHeaderForms) {
  const auto data = tick_bytes(synthetic_ticks(500, 108500));
  for (auto form : {HeaderForm::unknown_size_with_end_marker, HeaderForm::known_size_with_end_marker,
                    HeaderForm::known_size_without_end_marker}) {
    const auto body = lzma_pack(data, form);
    auto out = lzma_unpack(body);
    ASSERT_TRUE(out) << static_cast<int>(form) << ": " << out.error;
    EXPECT_EQ(*out.value, data) << static_cast<int>(form);
  }
  // The forms really differ in their headers.
  const auto unknown = lzma_pack(data, HeaderForm::unknown_size_with_end_marker);
  const auto known = lzma_pack(data, HeaderForm::known_size_without_end_marker);
  EXPECT_EQ(unknown[5], 0xff);
  EXPECT_EQ(known[5], static_cast<unsigned char>(data.size()));
  EXPECT_LT(known.size(), unknown.size() + 1);
}

TEST(LzmaUnpack, EmptyDataAndBadBodies) {
  auto empty = lzma_unpack(lzma_pack({}));
  ASSERT_TRUE(empty) << empty.error;
  EXPECT_TRUE(empty.value->empty());
  struct Case {
    const char* name;
    std::vector<unsigned char> body;
  };
  auto truncated = lzma_pack(tick_bytes(synthetic_ticks(200, 1000)));
  truncated.resize(truncated.size() / 2);
  auto corrupt = lzma_pack(tick_bytes(synthetic_ticks(200, 1000)));
  for (std::size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  const Case cases[] = {
      {"empty body", {}},
      {"garbage", {'<', 'h', 't', 'm', 'l', '>', 'o', 'o', 'p', 's', '!', '!', '!', '!', '!'}},
      {"truncated", truncated},
      {"corrupt", corrupt},
  };
  for (const auto& c : cases) {
    auto out = lzma_unpack(c.body);
    EXPECT_FALSE(out) << c.name;
    EXPECT_EQ(out.error.rfind("lzma: ", 0), 0u) << c.name << ": " << out.error;
  }
}

TEST(LzmaUnpack, UnpackedSizeIsBounded) {
  const std::vector<unsigned char> zeros(1 << 20, 0);  // packs to a few hundred bytes
  auto body = lzma_pack(zeros, HeaderForm::unknown_size_with_end_marker);
  auto capped = lzma_unpack(body, 64 * 1024);
  EXPECT_FALSE(capped);
  EXPECT_EQ(capped.error.rfind("lzma: ", 0), 0u);
  auto declared = lzma_pack(zeros, HeaderForm::known_size_with_end_marker);
  auto refused = lzma_unpack(declared, 64 * 1024);
  EXPECT_EQ(refused.error, "lzma: unpacked size 1048576 exceeds the limit");
  auto fine = lzma_unpack(body);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine.value->size(), zeros.size());
  // A header asking for a 4 GiB dictionary is refused before any of it is allocated.
  auto greedy = lzma_pack(zeros, HeaderForm::unknown_size_with_end_marker);
  for (int i = 1; i <= 4; ++i) greedy[i] = 0xff;
  EXPECT_EQ(lzma_unpack(greedy).error, "lzma: memory limit reached");
}

TEST(DecodeTicks, PricesVolumesAndSizes) {
  const std::vector<FeedTick> feed = {{0, 125, 124, 1.5f, 2.5f}, {3599999, 2147483647, -7, 0.0f, 1e-3f}};
  auto ticks = decode_tick_bi5(tick_bytes(feed), 1e3);
  ASSERT_TRUE(ticks) << ticks.error;
  ASSERT_EQ(ticks.value->size(), 2u);
  const Tick& t = (*ticks.value)[0];
  EXPECT_DOUBLE_EQ(t.ask, 0.125);
  EXPECT_DOUBLE_EQ(t.bid, 0.124);
  EXPECT_EQ(t.ms, 0u);
  EXPECT_EQ(t.ask_volume, 1.5f);
  EXPECT_EQ(t.bid_volume, 2.5f);
  const Tick& u = (*ticks.value)[1];
  EXPECT_EQ(u.ms, 3599999u);
  EXPECT_DOUBLE_EQ(u.ask, 2147483.647);
  EXPECT_DOUBLE_EQ(u.bid, -0.007);
  EXPECT_EQ(u.bid_volume, 1e-3f);
  auto none = decode_tick_bi5({}, 1e5);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value->empty());
  for (std::size_t size : {19u, 21u}) {
    auto bad = decode_tick_bi5(std::vector<unsigned char>(size), 1e5);
    EXPECT_EQ(bad.error, "bi5 size " + std::to_string(size) + " not multiple of 20");
  }
}

TEST(DecodeTicks, ATickNoRealFileHoldsRefusesTheHour) {
  struct Case {
    const char* name;
    FeedTick bad;
    std::string error;
  };
  const Case cases[] = {
      {"bid 0", {7, 108002, 0, 1, 1}, "bi5 tick 2 has a price of 0"},
      {"ask 0", {7, 0, 108000, 1, 1}, "bi5 tick 2 has a price of 0"},
      {"both 0", {7, 0, 0, 1, 1}, "bi5 tick 2 has a price of 0"},
      {"ask a point below bid", {7, 107999, 108000, 1, 1}, "bi5 tick 2 has its ask below its bid"},
      {"ask far below bid", {7, 1, 108000, 1, 1}, "bi5 tick 2 has its ask below its bid"},
  };
  for (const auto& c : cases) {
    const std::vector<FeedTick> feed = {{0, 108002, 108000, 1, 1}, {3, 108000, 108000, 1, 1}, c.bad};
    auto ticks = decode_tick_bi5(tick_bytes(feed), 1e5);
    EXPECT_FALSE(ticks) << c.name;
    EXPECT_EQ(ticks.error, c.error) << c.name;
  }
}

TEST(DecodeCandles, SkippingRulesAndTimes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    FeedCandle candle;
    bool kept;
    uint32_t ms;
  };
  const Case cases[] = {
      {"flat, no volume", {0, 100, 100, 100, 100, 0.0f}, false, 0},
      {"flat, negative zero volume", {0, 100, 100, 100, 100, -0.0f}, false, 0},
      {"flat, some volume", {60, 100, 100, 100, 100, 0.5f}, true, 60000},
      {"flat, NaN volume", {60, 100, 100, 100, 100, nan}, true, 60000},
      {"moving, no volume", {120, 100, 101, 99, 102, 0.0f}, true, 120000},
      {"negative seconds", {-5, 100, 101, 99, 102, 1.0f}, true, 0},
      {"seconds past the 32-bit ms range", {2147483647, 100, 101, 99, 102, 1.0f}, true, 4294967295u},
  };
  for (const auto& c : cases) {
    auto bars = decode_candle_bi5(candle_bytes({c.candle}), 1e2);
    ASSERT_TRUE(bars) << c.name;
    ASSERT_EQ(bars.value->size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ((*bars.value)[0].ms, c.ms) << c.name;
    }
  }
  auto bars = decode_candle_bi5(candle_bytes({{60, 100, 101, 99, 102, 3.0f}}), 1e2);
  const M1Bar& b = (*bars.value)[0];
  EXPECT_DOUBLE_EQ(b.open, 1.00);
  EXPECT_DOUBLE_EQ(b.high, 1.02);
  EXPECT_DOUBLE_EQ(b.low, 0.99);
  EXPECT_DOUBLE_EQ(b.close, 1.01);
  EXPECT_EQ(b.volume, 3.0f);
  auto bad = decode_candle_bi5(std::vector<unsigned char>(25), 1e5);
  EXPECT_EQ(bad.error, "candle bi5 size 25 not multiple of 24");
}
