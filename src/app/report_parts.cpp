#include "app/report_parts.h"

#include <algorithm>
#include <filesystem>
#include <list>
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

// The texts kept between a report's parts, newest first: one for each report being read (several
// pages can import at once), the oldest let go beyond kept_texts (a read that was stopped midway).
struct KeptText {
  std::string path;
  FileStamp stamp;
  std::shared_ptr<const std::string> text;
  int readers = 0;
};

constexpr std::size_t kept_texts = 4;

struct Kept {
  std::mutex mutex;
  std::list<KeptText> texts;
};

Kept& kept() {
  static Kept k;
  return k;
}

std::list<KeptText>::iterator find_kept(Kept& k, const std::string& path, const FileStamp& stamp) {
  return std::find_if(k.texts.begin(), k.texts.end(),
                      [&](const KeptText& t) { return t.path == path && t.stamp == stamp; });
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
  Kept& k = kept();
  std::shared_ptr<const std::string> text;
  auto stamp = stamp_of(path);
  if (!stamp) return Error{failed};
  if (offset == 0) {
    auto whole = read(path);
    if (!whole) return Error{failed};
    text = std::make_shared<const std::string>(std::move(*whole));
    std::lock_guard lock(k.mutex);
    auto found = find_kept(k, path, *stamp);
    int readers = found == k.texts.end() ? 1 : found->readers + 1;
    if (found != k.texts.end()) k.texts.erase(found);
    k.texts.push_front(KeptText{path, *stamp, text, readers});
    if (k.texts.size() > kept_texts) k.texts.pop_back();
  } else {
    std::lock_guard lock(k.mutex);
    auto found = find_kept(k, path, *stamp);
    if (found != k.texts.end()) {
      text = found->text;
      k.texts.splice(k.texts.begin(), k.texts, found);
    }
  }
  if (!text || offset > text->size() || inside_character(*text, static_cast<std::size_t>(offset)))
    return Error{failed};
  auto begin = static_cast<std::size_t>(offset);
  std::size_t end = part_end(*text, begin, std::clamp<std::uint64_t>(length, 1, max_part_length));
  ReportPart part{text->substr(begin, end - begin), end, text->size()};
  if (end == text->size()) {
    std::lock_guard lock(k.mutex);
    auto found = find_kept(k, path, *stamp);
    if (found != k.texts.end() && --found->readers <= 0) k.texts.erase(found);
  }
  return part;
}

}  // namespace lrv
