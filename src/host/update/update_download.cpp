/*
 * Downloads an update package into memory with libcurl, within a size and a time limit.
 * download_package sets up the handle and runs the transfer; on_body receives the pieces and, at
 * the first one, has start check the status and announced length. Both share a Transfer, whose
 * `refusal` carries the reason out when the callback ends the transfer. A failed download returns
 * no bytes, only an error text.
 */
#include "host/update/update_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "host/net/curl_start.h"

namespace lrv::host {

namespace {

// Lives on download_package's stack and is reached by the callback through a bare pointer, so it
// must outlast curl_easy_perform. `events` is a reference to the caller's object.
struct Transfer {
  CURL* curl;
  std::size_t max_bytes;
  const DownloadEvents& events;
  DownloadResult result;
  bool started = false;
  std::string refusal;  // why the write callback ended the transfer
};

std::optional<std::uint64_t> announced_length(CURL* curl) {
  curl_off_t length = -1;
  // libcurl reports -1 when the server announced no length.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

long status_of(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string too_large(std::size_t max_bytes) {
  return "the update package is larger than " + std::to_string(max_bytes) + " bytes";
}

// Checks the answer before its first byte is kept; false ends the transfer.
bool start(Transfer& t) {
  // Set before the checks, so that start runs once per download, whether it succeeds or refuses.
  t.started = true;
  long status = status_of(t.curl);
  if (status < 200 || status > 299) {
    t.refusal = "the update package download answered HTTP " + std::to_string(status);
    return false;
  }
  auto length = announced_length(t.curl);
  // Refuses early, before any byte is stored; on_body still counts what really arrives, as the
  // length may be absent.
  if (length && *length > t.max_bytes) {
    t.refusal = too_large(t.max_bytes);
    return false;
  }
  if (t.events.started) t.events.started(length);
  return true;
}

// Returning a number other than n tells libcurl to stop with a write error; both refusals use 0
// for that.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t.started && !start(t)) return 0;
  // Checked before appending, so the buffer never grows past max_bytes; a package of exactly
  // max_bytes is accepted.
  if (t.result.bytes.size() + n > t.max_bytes) {
    t.refusal = too_large(t.max_bytes);
    return 0;
  }
  t.result.bytes.append(data, n);
  if (t.events.chunk) t.events.chunk(n);
  return n;
}

}  // namespace

DownloadResult download_package(const std::string& url, bool allow_http, std::size_t max_bytes,
                                std::chrono::milliseconds limit, const DownloadEvents& events) {
  start_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle)
    return DownloadResult{{}, "the update package cannot be downloaded: the HTTP client did not start"};
  CURL* c = handle.get();
  Transfer t{c, max_bytes, events, {}, false, {}};
  const char* protocols = allow_http ? "http,https" : "https";
  char errors[CURL_ERROR_SIZE] = {};
  curl_slist* list = curl_slist_append(nullptr, "Accept: application/octet-stream");
  // libcurl does not copy the header list, so it must stay alive until the transfer is over.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects have their own protocol list; with the same value an https download cannot be
  // redirected to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Together with the next option: under 1 byte per second for 60 seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // libcurl takes 0 as no limit at all, so a zero or negative `limit` becomes 1 ms.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(limit.count(), 1)));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  // Comes before the look at rc, which after a refusal holds only a general write error.
  if (!t.refusal.empty()) return DownloadResult{{}, t.refusal};
  if (rc != CURLE_OK)
    return DownloadResult{
        {},
        "the update package download failed (" + url + "): " + (errors[0] ? errors : curl_easy_strerror(rc))};
  // An empty body never reached the write callback.
  if (!t.started && !start(t)) return DownloadResult{{}, t.refusal};
  // Reached only after a complete transfer that passed start, so `finished` never follows a
  // failure.
  if (events.finished) events.finished();
  return std::move(t.result);
}

}  // namespace lrv::host
