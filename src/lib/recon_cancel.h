#pragma once

#include <atomic>

namespace lrv {

// Set by "cancel_recon"; the reconstructions clear it when they start and stop
// with "cancelled" when they find it set.
extern std::atomic<bool> recon_cancel;

}  // namespace lrv
