#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/answer_json.h"
#include "lib/arg_records.h"
#include "lib/result.h"
#include "tester/ea_param.h"

// The commands that read or write a file the page names, as the command table
// runs them: each takes only a path path_refusal lets through, and a read
// takes only a regular file up to max_read_size (app/path_access.h).
namespace lrv::guarded {

// "read_report_file": the report's text; "Failed to read the report file" when it cannot be read.
Result<std::string> read_report_file(const std::string& path);

// "read_report_file" as the command table runs it: with neither `offset` nor `length`, the
// report's whole text; with either, the part of it that begins at byte `offset` (0 when absent),
// up to `length` bytes, as {text, next, size} (app/report_parts.h).
Result<AnswerJson> read_report_file_or_part(const std::string& path,
                                            const std::optional<std::int64_t>& offset,
                                            const std::optional<std::int64_t>& length);

// "read_set_path": the rows of a ".set" file; none when it cannot be read.
Result<std::vector<tester::EaParam>> read_set_path(const std::string& path);

// "save_set_path": writes a ".set" file; its folder must exist.
Result<std::nullptr_t> save_set_path(const std::string& path, const std::vector<EaParamIn>& params);

// "duka_export_csv": the cached history of a range as a CSV file; answers the lines written.
Result<uint64_t> duka_export_csv(const std::string& symbol, const std::string& dest_dir,
                                 const std::string& out_file, int64_t from_unix, int64_t to_unix,
                                 uint32_t digits, const std::string& kind, int32_t gmt_offset,
                                 const std::string& dst);

}  // namespace lrv::guarded
