#include "duka/download/download_queue.h"

namespace lrv {

const char* job_state_name(JobState state) {
  switch (state) {
    case JobState::pending:
      return "pending";
    case JobState::running:
      return "running";
    case JobState::done:
      return "done";
    case JobState::error:
      return "error";
    case JobState::stopped:
      return "stopped";
    case JobState::cancelled:
      return "cancelled";
  }
  return "error";
}

DownloadQueue& download_queue() {
  static std::atomic<DownloadQueue*> queue{nullptr};
  DownloadQueue* current = queue.load();
  if (current) return *current;
  auto* fresh = new DownloadQueue();
  if (queue.compare_exchange_strong(current, fresh)) return *fresh;
  delete fresh;
  return *current;
}

}  // namespace lrv
