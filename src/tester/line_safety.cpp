#include "tester/line_safety.h"

#include "lib/text_codec.h"

namespace lrv::tester {

bool breaks_line(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

std::optional<std::string> line_break_error(std::string_view what, std::string_view text) {
  if (!breaks_line(text)) return std::nullopt;
  return std::string(what) + " may not hold CR, LF or NUL";
}

std::optional<std::string> unsafe_row_error(const std::vector<EaParamIn>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (breaks_line(row.name) || breaks_line(row.value)) {
      return "Parameter " + std::to_string(i + 1) + ": a name or value may not hold CR, LF or NUL";
    }
    if (row.kind == "group") continue;
    std::string lead = trim_white_space(row.name);
    if (row.name.find('=') != std::string::npos || lead.starts_with('[') || lead.starts_with(';')) {
      return "Parameter \"" + row.name + "\": a name may not hold \"=\" or begin with \"[\" or \";\"";
    }
    if (row.value.find("||") != std::string::npos) {
      return "Parameter \"" + row.name +
             "\": a value may not hold \"||\", which separates the fields of a .set line";
    }
  }
  return std::nullopt;
}

}  // namespace lrv::tester
