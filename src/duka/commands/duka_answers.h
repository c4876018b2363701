#pragma once

#include "duka/cache/cache_scan.h"
#include "duka/cache/coverage.h"
#include "duka/download/queue_ops.h"
#include "lib/answer_json.h"

namespace lrv::duka {

// The answer of "duka_enqueue".
struct EnqueuedJob {
  uint64_t id;
};

// The JSON answers of the download and inventory records, fields in their
// declared order.
AnswerJson to_answer(const EnqueuedJob& job);
AnswerJson to_answer(const JobStatus& job);
AnswerJson to_answer(const DukaCoverage& coverage);
AnswerJson to_answer(const DukaScanEntry& entry);
AnswerJson to_answer(const DukaScan& scan);

}  // namespace lrv::duka
