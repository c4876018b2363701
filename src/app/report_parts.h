#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lib/answer_json.h"
#include "lib/result.h"

// A report's text handed out in parts, so a large report reaches the page a bounded amount at a
// time and no one answer holds the whole text.
namespace lrv {

// One part: the text's bytes from the part's offset up to `next` (never inside a character),
// and the whole text's size in bytes; `next` equals `size` at the last part.
struct ReportPart {
  std::string text;
  std::uint64_t next = 0;
  std::uint64_t size = 0;
};

AnswerJson to_answer(const ReportPart& part);

// The most a part may hold, and what a call that names no length gets.
inline constexpr std::uint64_t max_part_length = std::uint64_t{4} << 20;
inline constexpr std::uint64_t default_part_length = std::uint64_t{1} << 20;

// The file's whole text, or none when it cannot be read.
using ReadReportText = std::function<std::optional<std::string>(const std::string& path)>;

// The part of the text of the file at `path` that begins at byte `offset`, up to `length` bytes
// (at least one character, at most max_part_length). The part at offset 0 reads the file and keeps
// its text; later parts come from the kept text while the file keeps its size and time, which the
// last part of each read lets go (several files are kept at once, for imports side by side). Fails with
// `failed` when the file cannot be read, when it changed since its first part or no first part was read, or
// when `offset` lies past the end or inside a character.
Result<ReportPart> read_report_part(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                    const ReadReportText& read, const std::string& failed);

}  // namespace lrv
