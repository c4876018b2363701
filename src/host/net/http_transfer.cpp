/*
 * Carries out one HTTP request with libcurl and gathers the answer into a single reply.
 * perform_exchange sets the options and then blocks in curl_easy_perform, during which curl hands
 * header lines and body chunks to two callbacks that write into that same reply. Failures come
 * back as text in the reply's error, and the status is filled in only after curl reports success.
 * curl_reads_same stands apart: it compares this program's reading of a URL with curl's.
 */
#include "host/net/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "host/net/curl_start.h"
#include "host/text_case.h"
#include "host/url_parts.h"

namespace lrv::host {

namespace {

std::string trim(std::string s) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// curl takes a return other than size * count as a failure and ends the transfer, so lines that
// are ignored still count as consumed.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reply = static_cast<HttpReply*>(user);
  std::string line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer (after 100 Continue, say) replaces what came before.
    reply->headers.clear();
    std::size_t first = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the spaces stand at 8 and 12, which leaves "Not Found"; a line
    // without a second space gives an empty text.
    std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    reply->status_text = second == std::string::npos ? std::string() : trim(line.substr(second + 1));
    return size * count;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string::npos && colon > 0 && line[0] != ' ' && line[0] != '\t')
    reply->headers.emplace_back(lower_case(line.substr(0, colon)), trim(line.substr(colon + 1)));
  return size * count;
}

struct BodySink {
  HttpReply* reply;
  std::size_t max_body;
  // Lets perform_exchange tell a stop made by on_body from other write errors, since curl reports
  // the same code for both.
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  // Tested before the append, so the stored body never passes max_body; one of exactly max_body
  // bytes still fits.
  if (sink->reply->body.size() + size * count > sink->max_body) {
    sink->too_large = true;
    return 0;
  }
  sink->reply->body.append(data, size * count);
  return size * count;
}

// Only the stored names are lowered here, so `name` must already be in lowercase.
bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return lower_case(h.first) == name; });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

bool curl_reads_same(const std::string& text) {
  auto mine = parse_url(text);
  if (!mine || !mine->has_authority || mine->has_userinfo) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  bool no_user = !url_part(url.get(), CURLUPART_USER) && !url_part(url.get(), CURLUPART_PASSWORD);
  return no_user && scheme && host && port && lower_case(*scheme) == mine->scheme &&
         lower_case(*host) == mine->host && *port == std::to_string(mine->port);
}

HttpReply perform_exchange(const HttpExchange& ex, const TransferLimits& limits) {
  start_curl();
  HttpReply reply;
  BodySink sink{&reply, limits.max_body};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) {
    reply.error = "error sending request: the HTTP client could not start";
    return reply;
  }
  CURL* c = handle.get();
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, ex.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts; signal handlers are shared by the whole
  // process and would disturb other threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // Covers the whole transfer, connecting included; curl takes 0 as no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // An answer that announces a larger body ends before any of it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  // Methods that carry a body send "Content-Length: 0" when they have none, as browsers do.
  bool sends_body = ex.body || ex.method == "POST" || ex.method == "PUT" || ex.method == "PATCH";
  if (ex.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (sends_body) {
    // The explicit size lets a body hold NUL bytes. curl does not copy the data set through
    // POSTFIELDS, so ex.body must stay unchanged until the transfer ends. The option also turns
    // the request into a POST, hence the custom method name for the others.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body ? ex.body->size() : 0));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, ex.body ? ex.body->data() : "");
    if (ex.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, ex.method.c_str());
  } else if (ex.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, ex.method.c_str());
  }
  curl_slist* list = nullptr;
  // To curl, "Name:" removes a header while "Name;" sends it with an empty value, so empty values
  // need the semicolon.
  for (const auto& [name, value] : ex.headers)
    list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
  // No header of curl's own beyond what any client sends.
  list = curl_slist_append(list, "Expect:");
  // For a request with POSTFIELDS curl would add a form content type of its own; the bare name
  // suppresses it.
  if (sends_body && !has_header(ex.headers, "content-type")) list = curl_slist_append(list, "Content-Type:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  // curl keeps only the pointer, so the list must live until the transfer is over.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(c);
  // Comes before the general check because a stop by on_body also makes rc an error, which would
  // otherwise be reported as a failure to send.
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    reply.error = answer_too_large;
    return reply;
  }
  if (rc != CURLE_OK) {
    reply.error =
        "error sending request for url (" + ex.url + "): " + (errors[0] ? errors : curl_easy_strerror(rc));
    return reply;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  // curl reads some broken status lines ("HTTP/21.1 200") as a status of one digit.
  if (reply.status < 100 || reply.status > 999) {
    reply.error = "error sending request for url (" + ex.url + "): the answer's status line is not HTTP";
    return reply;
  }
  // curl resolves a relative Location against the request's URL. The string belongs to the handle,
  // so it is copied before the handle goes.
  char* location = nullptr;
  if (reply.status >= 300 && reply.status < 400 &&
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    reply.redirect_url = location;
  return reply;
}

}  // namespace lrv::host
