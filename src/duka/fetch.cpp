#include "duka/fetch.h"

namespace lrv::duka {

namespace {

FetchOutcome failed(std::string text, bool network = false) {
  FetchOutcome out;
  out.error = std::move(text);
  out.network_error = network;
  return out;
}

}  // namespace

FetchOutcome fetch_with_retry(FeedSession& session, const std::string& url, const Pause& pause) {
  bool got_status = false;
  for (int attempt = 1;; ++attempt) {
    if (session.stopped()) return failed("cancelled");
    HttpReply reply = session.get(url);
    if (session.stopped()) return failed("cancelled");
    if (reply.kind == HttpReply::Kind::transport_failed) {
      if (attempt >= 4) return failed("network: " + reply.error, !got_status);
      pause(std::chrono::milliseconds(400 * attempt));
      continue;
    }
    got_status = true;
    if (reply.kind == HttpReply::Kind::body_failed) return failed(reply.error);
    if (reply.status == 200) {
      FetchOutcome out;
      out.kind = FetchOutcome::Kind::body;
      out.body = std::move(reply.body);
      return out;
    }
    if (reply.status == 429 || reply.status == 503) {
      if (attempt >= 6) {
        FetchOutcome out = failed("rate limited (" + std::to_string(reply.status) + ") after " +
                                  std::to_string(attempt) + " attempts");
        out.rate_limited = true;
        return out;
      }
      pause(std::chrono::milliseconds(500 * attempt));
      continue;
    }
    if (reply.status == 404) {
      FetchOutcome out;
      out.kind = FetchOutcome::Kind::no_data;
      return out;
    }
    return failed("HTTP " + std::to_string(reply.status));
  }
}

}  // namespace lrv::duka
