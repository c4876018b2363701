#pragma once

#include <string>
#include <system_error>

namespace lrv::tester {

// "{system message} (os error {code})" for a failed file operation.
std::string io_error_text(const std::error_code& error);

}  // namespace lrv::tester
