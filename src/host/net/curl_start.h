#pragma once

namespace lrv::host {

// Starts libcurl for the process, once, before the first transfer.
void start_curl();

}  // namespace lrv::host
