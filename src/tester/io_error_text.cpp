#include "tester/io_error_text.h"

#include "platform/process.h"

namespace lrv::tester {

std::string io_error_text(const std::error_code& error) {
  return platform::os_error_text(error.value()) + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace lrv::tester
