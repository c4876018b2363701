#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/packed_files.h"

namespace lrv::testing {

// A packed file table made in the test from path -> content.
class PackedTable {
 public:
  explicit PackedTable(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) add(path, compress(content));
  }
  void add(const std::string& path, std::string stored) {
    streams_.push_back({path, std::move(stored)});
    std::sort(streams_.begin(), streams_.end());
    entries_.clear();
    for (const auto& [p, s] : streams_)
      entries_.push_back({p, reinterpret_cast<const unsigned char*>(s.data()), s.size()});
  }
  config::PackedFiles files() const { return {entries_, "'sha256-test'"}; }

  static std::string compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> streams_;
  std::vector<config::PackedEntry> entries_;
};

}  // namespace lrv::testing
