#include "duka/commands/duka_answers.h"

namespace lrv::duka {

AnswerJson to_answer(const EnqueuedJob& job) { return answer_record("id", job.id); }

AnswerJson to_answer(const JobStatus& j) {
  return answer_record("id", j.id, "symbol", j.symbol, "kind", j.kind, "status", j.status, "total_hours",
                       j.total_hours, "done_hours", j.done_hours, "ticks", j.ticks, "bytes", j.bytes,
                       "cur_unix", j.cur_unix, "error", j.error, "failed_hours", j.failed_hours,
                       "cached_hours", j.cached_hours, "waiting", j.waiting, "left_s", j.left_s, "doubted",
                       j.doubted);
}

AnswerJson to_answer(const DukaCoverage& c) {
  return answer_record("hours_cached", c.hours_cached, "hours_with_data", c.hours_with_data, "bytes_on_disk",
                       c.bytes_on_disk, "first_unix", c.first_unix, "last_unix", c.last_unix, "unreadable",
                       c.unreadable, "hours_doubted", c.hours_doubted);
}

AnswerJson to_answer(const DukaScanEntry& e) {
  return answer_record("feed", e.feed, "tick_files", e.tick_files, "m1_files", e.m1_files, "bytes", e.bytes);
}

AnswerJson to_answer(const DukaScan& s) {
  return answer_record("symbols", s.symbols, "total_bytes", s.total_bytes);
}

}  // namespace lrv::duka
