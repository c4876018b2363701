#include "file_opens.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace lrv::history::testing {

FileOpens::FileOpens(const std::filesystem::path& root) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("inotify_init1 failed");
  auto watch = [this](const std::filesystem::path& folder) {
    // The closes are watched too, though not counted: the kernel folds an event into the one before
    // it when both are alike, so two opens of a file in a row would read as one.
    const int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE);
    if (wd < 0) throw std::runtime_error("inotify_add_watch failed for " + folder.string());
    folders_[wd] = folder;
  };
  watch(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_directory()) watch(entry.path());
  // The queue holds some 16,000 events: a reader keeps it short during long walks.
  reader_ = std::thread([this] {
    while (!stopping_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) drain();
    }
  });
}

FileOpens::~FileOpens() {
  if (reader_.joinable()) stop();
  close(fd_);
}

void FileOpens::drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      if (e->mask & IN_Q_OVERFLOW) overflowed_ = true;
      if (e->len > 0 && (e->mask & IN_OPEN) && !(e->mask & IN_ISDIR)) ++opens_[folders_[e->wd] / e->name];
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

std::map<std::filesystem::path, int> FileOpens::stop() {
  stopping_.store(true);
  reader_.join();
  drain();
  return opens_;
}

}  // namespace lrv::history::testing
