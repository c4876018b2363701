/*
 * Carries out the page's HTTP requests in steps that are linked by resource ids. fetch checks the
 * arguments and stores a request; send takes it out, performs it with its redirects and stores the
 * body; read_body takes that out and returns it. Requests and bodies share one table, so each step
 * casts an entry to the kind it expects and treats another kind as unknown.
 */
#include "host/net/http_service.h"

#include <algorithm>
#include <cctype>

#include "host/net/base64.h"
#include "host/net/http_transfer.h"
#include "host/scopes.h"
#include "host/service_args.h"
#include "host/text_case.h"
#include "host/url_parts.h"

namespace lrv::host {

namespace {

// Keeps a copy of the scope from the fetch call, because the send gets no call context and still
// has to judge redirects.
struct HttpRequest : Resource {
  HttpExchange exchange;
  config::ScopeSet scope;
  std::size_t max_body = TransferLimits{}.max_body;
};

struct HttpBody : Resource {
  std::string bytes;
};

// The redirect after the twentieth is refused, so one send performs at most 21 exchanges.
constexpr int max_redirects = 20;

bool token(std::string_view s) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

bool header_value(std::string_view s) {
  // The length 3 is given because the view would otherwise stop at the NUL. A line break in a
  // value could start another header.
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool admitted(const config::ScopeSet& scope, const std::string& url, const CloudEndpoint& cloud) {
  return url_allowed(scope, url, &cloud) && curl_reads_same(url);
}

// An address that does not parse gives "", which equals no parsed origin.
std::string origin_of(const std::string& url) {
  auto parts = parse_url(url);
  return parts ? parts->scheme + "://" + authority_of(*parts) : std::string();
}

// `name` must be in lower case, as only the stored names are lowered.
void drop_header(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return lower_case(h.first) == name; });
}

Answer fetch(const nlohmann::json& args, const CallContext& ctx, const CloudEndpoint& cloud,
             ResourceTable& table) {
  auto url = text_arg(args, "url");
  if (!url) return failure("invalid args: url must be a text");
  std::optional<std::string> method = "GET";
  if (args.contains("method") && !args["method"].is_null()) method = text_arg(args, "method");
  if (!method || !token(*method)) return failure("invalid args: method must be an HTTP method");
  if (!admitted(ctx.scope, *url, cloud)) return failure("url not allowed on the configured scope: " + *url);
  auto request = std::make_shared<HttpRequest>();
  request->exchange.method = *method;
  request->exchange.url = *url;
  request->scope = ctx.scope;
  const nlohmann::json& headers = object_arg(args, "headers");
  for (const auto& [name, value] : headers.items()) {
    // The type test stands first, since get<std::string>() throws for other JSON types.
    if (!token(name) || !value.is_string() || !header_value(value.get<std::string>()))
      return failure("invalid args: header " + name + " is not a valid header");
    request->exchange.headers.emplace_back(name, value.get<std::string>());
  }
  // The caller's own bound on the answer's body, within the host's.
  if (args.contains("maxBody") && !args["maxBody"].is_null()) {
    const nlohmann::json& cap = args["maxBody"];
    // A negative number must be caught before the unsigned read, where -1 would become a huge
    // bound.
    bool whole = cap.is_number_unsigned() || (cap.is_number_integer() && cap.get<std::int64_t>() >= 0);
    if (!whole || cap.get<std::uint64_t>() == 0)
      return failure("invalid args: maxBody must be a whole number of bytes of 1 or more");
    request->max_body = std::min<std::uint64_t>(cap.get<std::uint64_t>(), request->max_body);
  }
  if (args.contains("body") && !args["body"].is_null()) {
    auto body = args["body"].is_string() ? from_base64(args["body"].get<std::string>()) : std::nullopt;
    if (!body) return failure("invalid args: body must be base64 text");
    request->exchange.body = std::move(*body);
  }
  return success({{"rid", table.add(std::move(request))}});
}

Answer send(const nlohmann::json& args, const CloudEndpoint& cloud, ResourceTable& table,
            std::chrono::milliseconds limit) {
  auto rid = rid_arg(args);
  if (!rid) return failure("invalid args: rid must be a resource id");
  auto request = std::dynamic_pointer_cast<HttpRequest>(table.get(*rid));
  if (!request) return failure("unknown request id: " + std::to_string(*rid));
  // Taken after the cast, so an id of another kind leaves the table alone, and before the
  // transfer, so a failed send uses the id up too.
  table.take(*rid);
  HttpExchange ex = std::move(request->exchange);
  const std::string first_origin = origin_of(ex.url);
  // One deadline covers all hops: with a limit of 10 s and a first exchange of 4 s, the next one
  // gets 6 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int hop = 0;; ++hop) {
    // Rounded up, so 0.4 ms still counts as 1 and zero means that the time is really over.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return failure("error sending request for url (" + ex.url + "): timed out after " +
                     std::to_string(limit.count()) + " ms in all");
    HttpReply reply = perform_exchange(ex, {left, request->max_body});
    if (!reply.error.empty()) return failure(reply.error);
    // Any other status, or a redirect without an address, goes back to the page as an ordinary
    // answer.
    bool redirect = (reply.status == 301 || reply.status == 302 || reply.status == 303 ||
                     reply.status == 307 || reply.status == 308) &&
                    !reply.redirect_url.empty();
    if (!redirect) {
      nlohmann::json headers = nlohmann::json::array();
      for (const auto& [name, value] : reply.headers) headers.push_back({name, value});
      auto body = std::make_shared<HttpBody>();
      body->bytes = std::move(reply.body);
      return success({{"status", reply.status},
                      {"statusText", reply.status_text},
                      {"headers", std::move(headers)},
                      {"rid", table.add(std::move(body))}});
    }
    if (hop == max_redirects) return failure("too many redirects: " + ex.url);
    if (!admitted(request->scope, reply.redirect_url, cloud))
      return failure("url not allowed on the configured scope: " + reply.redirect_url);
    // Compared with the first origin, not the previous one. Once dropped, the header stays away
    // even if a later hop returns to that origin.
    if (origin_of(reply.redirect_url) != first_origin) drop_header(ex.headers, "authorization");
    // A 303 turns any method but HEAD into GET, while 301 and 302 do so only for POST: a PUT
    // answered with 302 stays a PUT. 307 and 308 keep method and body.
    bool to_get = (reply.status == 303 && ex.method != "HEAD") ||
                  ((reply.status == 301 || reply.status == 302) && ex.method == "POST");
    if (to_get) {
      ex.method = "GET";
      ex.body.reset();
      // These headers describe the body that was just dropped.
      drop_header(ex.headers, "content-type");
      drop_header(ex.headers, "content-length");
    }
    ex.url = reply.redirect_url;
  }
}

Answer read_body(const nlohmann::json& args, ResourceTable& table) {
  auto rid = rid_arg(args);
  if (!rid) return failure("invalid args: rid must be a resource id");
  auto body = std::dynamic_pointer_cast<HttpBody>(table.get(*rid));
  if (!body) return failure("unknown response id: " + std::to_string(*rid));
  // The local pointer keeps the bytes alive after the table lets them go; a second read finds no
  // such id.
  table.take(*rid);
  return success({{"body", to_base64(body->bytes)}});
}

// An unknown id, or one of the other kind, also answers null and removes nothing, so a cancel that
// comes after the send does no harm.
template <typename Kind>
Answer release(const nlohmann::json& args, ResourceTable& table) {
  auto rid = rid_arg(args);
  if (!rid) return failure("invalid args: rid must be a resource id");
  if (std::dynamic_pointer_cast<Kind>(table.get(*rid))) table.take(*rid);
  return success(nullptr);
}

// dump() quotes and escapes the address as a script string. A property defined this way is
// read-only by default.
std::string cloud_base_script(const CloudEndpoint& cloud) {
  return "Object.defineProperty(window, '__lrvCloudBase', { value: " + nlohmann::json(cloud.base_url).dump() +
         " });\n";
}

}  // namespace

HostService make_http_service(CloudEndpoint cloud, std::shared_ptr<ResourceTable> table,
                              std::chrono::milliseconds send_limit) {
  // Built before the handler's capture moves `cloud` away.
  std::string script = cloud_base_script(cloud);
  return {"http",
          [cloud = std::move(cloud), table, send_limit](std::string_view op, const nlohmann::json& args,
                                                        const CallContext& ctx) {
            if (op == "fetch") return fetch(args, ctx, cloud, *table);
            if (op == "fetch_send") return send(args, cloud, *table, send_limit);
            if (op == "fetch_read_body") return read_body(args, *table);
            if (op == "fetch_cancel") return release<HttpRequest>(args, *table);
            if (op == "fetch_cancel_body") return release<HttpBody>(args, *table);
            return failure(not_supported("http", op));
          },
          std::move(script)};
}

}  // namespace lrv::host
