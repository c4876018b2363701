#pragma once

#include <string>
#include <system_error>

namespace lrv::platform {

// The display text of a failed file operation: "{message} (os error {code})"
// for an operating-system error, else the error's own description.
std::string io_error_text(const std::error_code& error);

// The text of the current errno.
std::string last_io_error_text();

}  // namespace lrv::platform
