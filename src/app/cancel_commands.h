#pragma once

#include <cstddef>

namespace lrv {

// "cancel_recon": asks a running reconstruction to stop; answers null.
std::nullptr_t cancel_recon();

// "duka_cancel": stops the running download job and a running first-quote probe; answers true.
bool duka_cancel();

// "duka_cancel_all": stops the running job, every pending one and a running
// first-quote probe; answers true.
bool duka_cancel_all();

}  // namespace lrv
