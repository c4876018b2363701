#include "history/recon_trades.h"

#include <gtest/gtest.h>

#include "history_fixtures.h"

namespace lrv::history {
namespace {

using testing::trade;

TEST(EstimateContractSize, LowerQuartileBoundAndUpperMiddleValue) {
  // Moves 0.001 to 0.004: the bound is 0.002, so the first trade does not feed the values.
  std::vector<TradeIn> trades = {
      trade("X", 1, 1, 0, 1.000, 1, 1.001, 999),  // unit value 999000, below the bound
      trade("X", 1, 1, 0, 1.000, 1, 1.002, 200),  // 100000
      trade("X", 1, 1, 0, 1.000, 1, 1.003, 330),  // 110000
      trade("X", 1, 1, 0, 1.000, 1, 1.004, 480),  // 120000
  };
  auto estimate = estimate_contract_size(trades);
  ASSERT_TRUE(estimate);
  EXPECT_NEAR(*estimate, 110'000, 1e-6);
  // Two values: the upper one.
  std::vector<TradeIn> two = {trade("X", 1, 1, 0, 1.0, 1, 1.25, 25'000),
                              trade("X", -1, 2, 0, 1.0, 1, 0.75, 100'000)};
  EXPECT_NEAR(*estimate_contract_size(two), 200'000, 1e-6);
}

TEST(EstimateContractSize, NoneWithoutUsableTrades) {
  EXPECT_FALSE(estimate_contract_size(std::vector<TradeIn>{}));
  EXPECT_FALSE(estimate_contract_size(std::vector<TradeIn>{trade("X", 1, 1, 0, 1.0, 1, 1.0, 5)}));
  // Moves exist but no volume or no direction.
  EXPECT_FALSE(estimate_contract_size(
      std::vector<TradeIn>{trade("X", 1, 0, 0, 1.0, 1, 1.1, 5), trade("X", 0, 1, 0, 1.0, 1, 1.1, 5)}));
}

TEST(TradePointValue, EachCase) {
  struct Case {
    const char* name;
    TradeIn t;
    std::optional<double> estimate;
    double point_value, residual;
  } cases[] = {
      {"estimate, buy", trade("X", 1, 2, 0, 1.0, 1, 1.1, 25), 100, 200, 5},
      {"estimate, sell", trade("X", -1, 2, 0, 1.0, 1, 0.9, 25), 100, -200, 5},
      {"no estimate: from its own move", trade("X", 1, 1, 0, 1.0, 1, 1.5, 10), std::nullopt, 20, 0},
      {"estimate but no volume", trade("X", 1, 0, 0, 1.0, 1, 1.5, 10), 100, 20, 0},
      {"no move, no estimate", trade("X", 1, 1, 0, 1.0, 1, 1.0, 7), std::nullopt, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointValue pv = trade_point_value(c.t, c.estimate);
    EXPECT_NEAR(pv.point_value, c.point_value, 1e-9);
    EXPECT_NEAR(pv.residual, c.residual, 1e-9);
  }
}

TEST(PrepareTrades, SymbolsInOrderOfFirstAppearanceAndStableOpenOrder) {
  std::vector<TradeIn> trades = {trade("B", 1, 1, 300, 1, 400, 1.1, 1), trade("a", 1, 1, 100, 1, 400, 1.1, 2),
                                 trade("B", 1, 1, 100, 1, 400, 1.1, 3), trade("A", 1, 1, 50, 1, 400, 1.1, 4)};
  PreparedTrades p = prepare_trades(trades);
  EXPECT_EQ(p.symbols, (std::vector<std::string>{"B", "a", "A"}));
  ASSERT_EQ(p.trades.size(), 4u);
  EXPECT_EQ(p.trades[0].pl, 4);
  EXPECT_EQ(p.trades[1].pl, 2);  // equal open times keep the input order
  EXPECT_EQ(p.trades[2].pl, 3);
  EXPECT_EQ(p.trades[3].pl, 1);
  EXPECT_EQ(p.trades[0].symbol, 2u);
  EXPECT_EQ(trades_of_symbol(trades, "B").size(), 2u);
}

}  // namespace
}  // namespace lrv::history
