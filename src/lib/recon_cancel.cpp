#include "lib/recon_cancel.h"

namespace lrv {

std::atomic<bool> recon_cancel{false};

}  // namespace lrv
