#pragma once

#include <cstdint>
#include <filesystem>

namespace lrv::duka {

// Bytes of every file under a folder at any depth; unreadable folders add 0.
uint64_t dir_size(const std::filesystem::path& folder);

// Entries under a folder at any depth that are not folders.
uint64_t count_files(const std::filesystem::path& folder);

}  // namespace lrv::duka
