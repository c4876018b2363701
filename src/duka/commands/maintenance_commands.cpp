#include "duka/commands/maintenance_commands.h"

#include "duka/cache/csv_export.h"

namespace lrv::duka {

namespace {

template <class T>
Result<T> result_of(Outcome<T> outcome) {
  if (!outcome) return Error{std::move(outcome.error)};
  return std::move(*outcome.value);
}

}  // namespace

Result<DukaCheck> duka_check_dir(const std::string& dest_dir, const std::optional<std::string>& only_feed) {
  return result_of(check_cache_dir(dest_dir, only_feed));
}

Result<uint64_t> duka_clear(const std::string& symbol, const std::string& dest_dir,
                            std::optional<int64_t> from_unix, std::optional<int64_t> to_unix,
                            const std::optional<std::string>& kind) {
  return result_of(clear_symbol(dest_dir, symbol, from_unix, to_unix, kind));
}

Result<DukaClearAll> duka_clear_all(const std::string& dest_dir) {
  return result_of(clear_cache_dir(dest_dir));
}

Result<uint64_t> duka_export_csv(const std::string& symbol, const std::string& dest_dir,
                                 const std::string& out_file, int64_t from_unix, int64_t to_unix,
                                 uint32_t digits, const std::string& kind, int32_t gmt_offset,
                                 const std::string& dst) {
  return result_of(export_csv(
      CsvExportRequest{dest_dir, symbol, out_file, from_unix, to_unix, digits, kind, gmt_offset, dst}));
}

AnswerJson to_answer(const BrokenFile& f) {
  return answer_record("feed", f.feed, "kind", f.kind, "unix", f.start_unix, "removed", f.removed);
}

AnswerJson to_answer(const DoubtedSlot& d) {
  return answer_record("feed", d.feed, "kind", d.kind, "unix", d.start_unix);
}

AnswerJson to_answer(const DukaCheck& c) {
  return answer_record("broken", c.broken, "doubted", c.doubted, "checked", c.checked);
}

AnswerJson to_answer(const DukaClearAll& c) {
  return answer_record("removed_files", c.removed_files, "kept_files", c.kept_files, "kept_folders",
                       c.kept_folders, "failed", c.failed);
}

}  // namespace lrv::duka
