#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lrv::fuzzing {

// One answer handed to an oracle: what it is, the oracle's verdict, and the rule it must name
// (empty for a right answer, which the oracle must let pass).
struct OracleCase {
  std::string what;
  std::string broken;
  std::string rule;
};

inline void expect_verdicts(const std::vector<OracleCase>& cases) {
  for (const auto& c : cases) {
    if (c.rule.empty())
      EXPECT_EQ(c.broken, "") << c.what;
    else
      EXPECT_NE(c.broken.find(c.rule), std::string::npos) << c.what << ": broken \"" << c.broken << "\"";
  }
}

}  // namespace lrv::fuzzing
