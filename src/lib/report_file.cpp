#include "lib/report_file.h"

#include "lib/text_files.h"

namespace lrv {

Result<std::string> read_report_file(const std::string& path) {
  auto text = read_text_auto(path);
  if (!text) return Error{"Failed to read the report file"};
  return std::move(*text);
}

}  // namespace lrv
