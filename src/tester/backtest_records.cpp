#include "tester/backtest_records.h"

namespace lrv::tester {

AnswerJson to_answer(const BacktestLaunch& launch) {
  return answer_record("pid", launch.pid, "started_at_ms", launch.started_at_ms, "ini_path", launch.ini_path);
}

AnswerJson to_answer(const BacktestStatus& status) {
  return answer_record("running", status.running, "found_report", status.found_report, "test_finished",
                       status.test_finished, "log_tail", status.log_tail, "slow_start", status.slow_start);
}

}  // namespace lrv::tester
