#include "app/path_commands.h"

#include "app/path_access.h"
#include "app/report_parts.h"
#include "duka/commands/maintenance_commands.h"
#include "lib/report_text.h"
#include "lib/text_files.h"
#include "tester/presets.h"
#include "tester/set_text.h"

namespace lrv::guarded {

namespace {

std::optional<std::string> read_text(const std::string& path) {
  auto bytes = read_regular_file(path, max_read_size);
  if (!bytes) return std::nullopt;
  return decode_text_auto(*bytes);
}

}  // namespace

Result<std::string> read_report_file(const std::string& path) {
  if (auto refused = path_refusal(path)) return Error{*refused};
  auto bytes = read_regular_file(path, max_read_size);
  auto text = bytes ? decode_report_text(*bytes) : std::nullopt;
  if (!text) return Error{"Failed to read the report file"};
  return std::move(*text);
}

Result<AnswerJson> read_report_file_or_part(const std::string& path,
                                            const std::optional<std::int64_t>& offset,
                                            const std::optional<std::int64_t>& length) {
  constexpr const char* failed = "Failed to read the report file";
  if (!offset && !length) {
    auto whole = read_report_file(path);
    if (!whole.ok()) return Error{whole.error()};
    return AnswerJson(std::move(whole.value()));
  }
  if (auto refused = path_refusal(path)) return Error{*refused};
  if (offset.value_or(0) < 0 || length.value_or(1) < 1) return Error{failed};
  auto whole_text = [](const std::string& p) -> std::optional<std::string> {
    auto bytes = read_regular_file(p, max_read_size);
    return bytes ? decode_report_text(*bytes) : std::nullopt;
  };
  auto part = read_report_part(path, static_cast<std::uint64_t>(offset.value_or(0)),
                               length ? static_cast<std::uint64_t>(*length) : default_part_length, whole_text,
                               failed);
  if (!part.ok()) return Error{part.error()};
  return to_answer(part.value());
}

Result<std::vector<tester::EaParam>> read_set_path(const std::string& path) {
  if (auto refused = path_refusal(path)) return Error{*refused};
  auto text = read_text(path);
  if (!text) return std::vector<tester::EaParam>{};
  return tester::parse_set_text(*text);
}

Result<std::nullptr_t> save_set_path(const std::string& path, const std::vector<EaParamIn>& params) {
  if (auto refused = path_refusal(path)) return Error{*refused};
  return tester::save_set_path(path, params);
}

Result<uint64_t> duka_export_csv(const std::string& symbol, const std::string& dest_dir,
                                 const std::string& out_file, int64_t from_unix, int64_t to_unix,
                                 uint32_t digits, const std::string& kind, int32_t gmt_offset,
                                 const std::string& dst) {
  if (auto refused = path_refusal(out_file)) return Error{*refused};
  return duka::duka_export_csv(symbol, dest_dir, out_file, from_unix, to_unix, digits, kind, gmt_offset, dst);
}

}  // namespace lrv::guarded
