#pragma once

#include <cstdint>
#include <filesystem>

namespace lrv::duka {

// Bytes of every file under a folder at any depth; unreadable folders add 0.
uint64_t dir_size(const std::filesystem::path& folder);

// Entries under a folder at any depth that are not folders.
uint64_t count_files(const std::filesystem::path& folder);

// The figures of one symbol folder of a cache scan.
struct SymbolFolderFigures {
  uint64_t tick_files = 0;  // names ending ".fxtick"
  uint64_t m1_files = 0;    // names ending "_min1.lrv1"
  uint64_t bytes = 0;       // every file
};

SymbolFolderFigures scan_symbol_folder(const std::filesystem::path& folder);

}  // namespace lrv::duka
