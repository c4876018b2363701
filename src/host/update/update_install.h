#pragma once

#include <string>
#include <string_view>

namespace lrv::host {

// Puts `bytes` in place of the program file `target`: a new file beside it,
// synced, with the old file's mode, renamed over it; then the folder is
// synced. On failure the old file is untouched and the answer says why;
// empty on success.
std::string install_program_file(const std::string& target, std::string_view bytes);

// Removes the new files that installs into `target` left behind when they
// were cut short (the process killed before the rename): regular files beside
// it named as install_program_file names them. Links and other files stay.
void remove_unfinished_installs(const std::string& target);

}  // namespace lrv::host
