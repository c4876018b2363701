#include "app/cancel_commands.h"

#include "duka/download/download_queue.h"
#include "lib/recon_cancel.h"

namespace lrv {

std::nullptr_t cancel_recon() {
  recon_cancel.store(true);
  return nullptr;
}

bool duka_cancel() {
  DownloadQueue& queue = download_queue();
  queue.cancel_current.store(true);
  queue.cancels.fetch_add(1);
  return true;
}

bool duka_cancel_all() {
  DownloadQueue& queue = download_queue();
  queue.cancel_all.store(true);
  queue.cancel_current.store(true);
  queue.cancels.fetch_add(1);
  return true;
}

}  // namespace lrv
