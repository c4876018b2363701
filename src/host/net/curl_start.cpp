/*
 * Runs libcurl's global set-up once, even when several threads call together.
 */
#include "host/net/curl_start.h"

#include <curl/curl.h>

namespace lrv::host {

void start_curl() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

}  // namespace lrv::host
