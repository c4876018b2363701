#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "duka/cache/cache_check.h"
#include "duka/cache/cache_clear.h"
#include "lib/answer_json.h"
#include "lib/result.h"

namespace lrv::duka {

// Bodies of the cache check, clearing and CSV export commands, arguments in
// the order the commands read them.
Result<DukaCheck> duka_check_dir(const std::string& dest_dir, const std::optional<std::string>& only_feed);
Result<uint64_t> duka_clear(const std::string& symbol, const std::string& dest_dir,
                            std::optional<int64_t> from_unix, std::optional<int64_t> to_unix,
                            const std::optional<std::string>& kind);
Result<DukaClearAll> duka_clear_all(const std::string& dest_dir);
Result<uint64_t> duka_export_csv(const std::string& symbol, const std::string& dest_dir,
                                 const std::string& out_file, int64_t from_unix, int64_t to_unix,
                                 uint32_t digits, const std::string& kind, int32_t gmt_offset,
                                 const std::string& dst);

AnswerJson to_answer(const BrokenFile& file);
AnswerJson to_answer(const DoubtedSlot& slot);
AnswerJson to_answer(const DukaCheck& check);
AnswerJson to_answer(const DukaClearAll& cleared);

}  // namespace lrv::duka
