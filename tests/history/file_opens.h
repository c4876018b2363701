#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace lrv::history::testing {

// Counts, through inotify, how often each file under a folder is opened while it counts, two opens
// in a row as two: every folder of the tree as it stands at the start is watched.
class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& root);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // Stops counting: the opens of each file; `overflowed` tells that the kernel dropped events.
  std::map<std::filesystem::path, int> stop();
  bool overflowed() const { return overflowed_; }

 private:
  void drain();

  int fd_ = -1;
  std::map<int, std::filesystem::path> folders_;
  std::map<std::filesystem::path, int> opens_;
  std::atomic<bool> stopping_{false};
  bool overflowed_ = false;
  std::thread reader_;
};

}  // namespace lrv::history::testing
