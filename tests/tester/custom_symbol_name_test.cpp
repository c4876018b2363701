/*
 * Runs the check of a custom symbol's name and group over a table of pairs and compares each
 * answer with its exact text. An answer of nullopt means the pair is accepted; otherwise the text
 * quotes the refused value and gives the reason. The limits are tested from both sides, so a shift
 * by one character shows up as a failed case.
 */
#include "tester/custom_symbol_name.h"

#include <gtest/gtest.h>

namespace {

using lrv::tester::custom_symbol_name_error;

TEST(CustomSymbolName, TheTerminalsRulesForNameAndGroup) {
  const std::string allowed = "Latin letters, digits and \".\", \"_\", \"&\", \"#\"";
  // The group may be empty, and so may the name: an empty name passes here and is left for a later
  // step to report. "Custom\" counts 7 characters and the separator 1, so a group of 117 with "AB"
  // gives 7 + 117 + 1 + 2 = 127 and passes, while "ABC" makes 128.
  struct Case {
    std::string name, group;
    std::optional<std::string> error;
  } cases[] = {
      {"EURUSD.lrv", "Dukascopy", std::nullopt},
      {"US30_&#.x9", "Dukascopy\\Indices\\US", std::nullopt},
      {std::string(31, 'A'), "", std::nullopt},
      // the whole path "Custom\<group>\<name>" holds at most 127 characters
      {"AB", std::string(117, 'g'), std::nullopt},
      {std::string(31, 'A'), "G\\" + std::string(86, 'g'), std::nullopt},
      {"ABC", std::string(117, 'g'),
       "invalid group \"" + std::string(117, 'g') + "\": the symbol's path \"Custom\\" +
           std::string(117, 'g') + "\\ABC\" is longer than 127 characters"},
      {std::string(31, 'A'), "G\\" + std::string(87, 'g'),
       "invalid group \"G\\" + std::string(87, 'g') + "\": the symbol's path \"Custom\\G\\" +
           std::string(87, 'g') + "\\" + std::string(31, 'A') + "\" is longer than 127 characters"},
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
       "invalid group \"" + std::string(128, 'g') + "\": the symbol's path \"Custom\\" +
           std::string(128, 'g') + "\\EURUSD\" is longer than 127 characters"},
  };
  for (const Case& c : cases) {
    // Names the pair in a failure message, as the loop would otherwise not show which row failed.
    SCOPED_TRACE(c.name + " / " + c.group);
    EXPECT_EQ(custom_symbol_name_error(c.name, c.group), c.error);
  }
}

}  // namespace
