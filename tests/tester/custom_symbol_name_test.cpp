#include "tester/custom_symbol_name.h"

#include <gtest/gtest.h>

namespace {

using lrv::tester::custom_symbol_name_error;

TEST(CustomSymbolName, TheTerminalsRulesForNameAndGroup) {
  const std::string allowed = "Latin letters, digits and \".\", \"_\", \"&\", \"#\"";
  struct Case {
    std::string name, group;
    std::optional<std::string> error;
  } cases[] = {
      {"EURUSD.lrv", "Dukascopy", std::nullopt},
      {"US30_&#.x9", "Dukascopy\\Indices\\US", std::nullopt},
      {std::string(31, 'A'), "", std::nullopt},
      {"A", std::string(127, 'g'), std::nullopt},
      {"", "Dukascopy", std::nullopt},
      {"ЕвроДоллар", "Dukascopy", "invalid symbol name \"ЕвроДоллар\": it may hold only " + allowed},
      {"EUR/USD", "Dukascopy", "invalid symbol name \"EUR/USD\": it may hold only " + allowed},
      {"EUR USD", "Dukascopy", "invalid symbol name \"EUR USD\": it may hold only " + allowed},
      {"EURUSD+", "Dukascopy", "invalid symbol name \"EURUSD+\": it may hold only " + allowed},
      {std::string(32, 'A'), "",
       "invalid symbol name \"" + std::string(32, 'A') + "\": longer than 31 characters"},
      {"EURUSD", "Индексы", "invalid group \"Индексы\": its folder names may hold only " + allowed},
      {"EURUSD", "Duka/FX", "invalid group \"Duka/FX\": its folder names may hold only " + allowed},
      {"EURUSD", "Duka\\\\FX", "invalid group \"Duka\\\\FX\": a folder name is empty"},
      {"EURUSD", "\\Duka", "invalid group \"\\Duka\": a folder name is empty"},
      {"EURUSD", "Duka\\", "invalid group \"Duka\\\": a folder name is empty"},
      {"EURUSD", std::string(128, 'g'),
       "invalid group \"" + std::string(128, 'g') + "\": longer than 127 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.group);
    EXPECT_EQ(custom_symbol_name_error(c.name, c.group), c.error);
  }
}

}  // namespace
