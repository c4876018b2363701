#pragma once

#include <functional>
#include <optional>
#include <string>

#include "duka/download/download_worker.h"
#include "duka/download/queue_ops.h"
#include "duka/feed/feed_settings.h"

namespace lrv::duka {

// Starts a detached thread; false (with nothing started) when it cannot.
using ThreadStarter = std::function<bool(std::function<void()>)>;

bool start_detached_thread(std::function<void()> body);

// What a scheduler run takes from outside.
struct SchedulerSetup {
  FeedSettings feed;
  ThreadStarter start_thread = start_detached_thread;
  CacheWriter write_file = replace_file_reporting;
};

// The scheduler thread's body: works the pending jobs one at a time, each
// with its workers, until none is pending or cancel-all is seen.
void download_scheduler(DownloadQueue& queue, const SchedulerSetup& setup);

// Starts a scheduler when none runs. Flags left over from a cancel given
// while no scheduler ran are cleared first. When the thread cannot be
// started, every pending job ends with that error, which is answered.
std::optional<std::string> ensure_scheduler(DownloadQueue& queue, const SchedulerSetup& setup);

// "duka_enqueue": adds the job and starts a scheduler when none runs.
Outcome<uint64_t> enqueue_download(DownloadQueue& queue, const EnqueueRequest& request,
                                   const SchedulerSetup& setup);

// "duka_resume_job": puts the job back to pending and starts a scheduler when
// none runs; false when the job cannot be resumed or no scheduler can start.
bool resume_download(DownloadQueue& queue, uint64_t id, const std::string& dest_dir,
                     const SchedulerSetup& setup);

}  // namespace lrv::duka
