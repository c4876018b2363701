#include "duka/io_error.h"

#include <cerrno>

namespace lrv::duka {

std::string io_error_text(const std::error_code& error) {
  const auto& category = error.category();
  if (category != std::system_category() && category != std::generic_category()) return error.message();
  std::string message = error.message();
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  return message + " (os error " + std::to_string(error.value()) + ")";
}

std::string last_io_error_text() { return io_error_text(std::error_code(errno, std::system_category())); }

}  // namespace lrv::duka
