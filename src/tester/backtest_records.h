#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/answer_json.h"

namespace lrv::tester {

// The answer of a started tester run.
struct BacktestLaunch {
  std::uint32_t pid = 0;
  std::uint64_t started_at_ms = 0;
  std::string ini_path;
};

// Where a tester run stands.
struct BacktestStatus {
  bool running = false;
  std::optional<std::string> found_report;
  bool test_finished = false;
  std::optional<std::string> log_tail;
  // that the tester is slow to start while its terminal lives: the run goes on
  std::optional<std::string> slow_start;
};

AnswerJson to_answer(const BacktestLaunch& launch);
AnswerJson to_answer(const BacktestStatus& status);

}  // namespace lrv::tester
