// Every scenario of every script, run on the scripts of mql5/.
#include <gtest/gtest.h>

#include "tests/mql5_model/scenario_support.h"

namespace lrv::mql5::testing {

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

namespace {

class ScriptScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScriptScenario, Passes) { EXPECT_EQ(GetParam().run(), ""); }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptScenario, ::testing::ValuesIn(all_scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace lrv::mql5::testing
