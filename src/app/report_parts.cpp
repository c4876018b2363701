#include "app/report_parts.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace lrv {

namespace {

// What tells one state of a file from another: its size and its last change.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type changed;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::string& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  stamp.changed = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return stamp;
}

// The one text kept between a report's parts.
struct KeptText {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  std::shared_ptr<const std::string> text;
};

KeptText& kept() {
  static KeptText k;
  return k;
}

bool inside_character(const std::string& text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Where a part that begins at `offset` ends: at most `length` bytes on, moved back to the start of
// a character, yet past at least one character.
std::size_t part_end(const std::string& text, std::size_t offset, std::uint64_t length) {
  std::size_t end = offset + static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size() - offset));
  while (end > offset && inside_character(text, end)) --end;
  if (end > offset || offset == text.size()) return end;
  end = offset + 1;
  while (inside_character(text, end)) ++end;
  return end;
}

}  // namespace

AnswerJson to_answer(const ReportPart& part) {
  return answer_record("text", part.text, "next", part.next, "size", part.size);
}

Result<ReportPart> read_report_part(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                    const ReadReportText& read, const std::string& failed) {
  KeptText& k = kept();
  std::shared_ptr<const std::string> text;
  auto stamp = stamp_of(path);
  if (!stamp) return Error{failed};
  {
    std::lock_guard lock(k.mutex);
    if (k.text && k.path == path && k.stamp == *stamp) text = k.text;
  }
  if (offset == 0) {
    auto whole = read(path);
    if (!whole) return Error{failed};
    text = std::make_shared<const std::string>(std::move(*whole));
    std::lock_guard lock(k.mutex);
    k.path = path;
    k.stamp = *stamp;
    k.text = text;
  }
  if (!text || offset > text->size() || inside_character(*text, static_cast<std::size_t>(offset)))
    return Error{failed};
  auto begin = static_cast<std::size_t>(offset);
  std::size_t end = part_end(*text, begin, std::clamp<std::uint64_t>(length, 1, max_part_length));
  ReportPart part{text->substr(begin, end - begin), end, text->size()};
  if (end == text->size()) {
    std::lock_guard lock(k.mutex);
    if (k.text == text) k.text.reset();
  }
  return part;
}

}  // namespace lrv
