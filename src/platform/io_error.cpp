/*
 * Formats error codes as one line of text, adding the number for system errors.
 */
#include "platform/io_error.h"

#include <cerrno>

namespace lrv::platform {

std::string io_error_text(const std::error_code& error) {
  const auto& category = error.category();
  // Categories are compared by address; codes of other categories have numbers that are not errno
  // values.
  if (category != std::system_category() && category != std::generic_category()) return error.message();
  std::string message = error.message();
  // Trailing breaks would split the message from its suffix.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  message.append(" (os error ").append(std::to_string(error.value())).append(")");
  return message;
}

std::string last_io_error_text() { return io_error_text(std::error_code(errno, std::system_category())); }

}  // namespace lrv::platform
