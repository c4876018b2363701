#pragma once

#include <chrono>
#include <memory>

#include "host/cloud_endpoint.h"
#include "host/net/http_transfer.h"
#include "host/service_registry.h"
#include "host/services/resource_table.h"

namespace lrv::host {

// "http", our wire protocol (fetch and the cancels answer on the command lane,
// fetch_send and fetch_read_body on a network worker; see call_queue.h):
//   fetch {method, url, headers: {name: value}, body?: base64, maxBody?: bytes} -> {rid}
//     checks the URL against the call's scope and keeps the request; nothing is sent yet.
//     maxBody lowers the bound on the answer's body (256 MiB), which the send holds whole.
//   fetch_send {rid} -> {status, statusText, headers: [[name, value]...], rid}
//     sends it, follows redirects (each one checked against the scope again,
//     Authorization dropped when the address leaves the first origin), reads
//     the whole answer ("answer too large" beyond its bound) and keeps its
//     body under the new rid; all of it within `send_limit`, redirects
//     included, so that no send holds a network worker longer.
//   fetch_read_body {rid} -> {body: base64}, releasing the body.
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null: release a request
//     not yet sent or a body not yet read.
// The init script gives the page the cloud's base address as window.__lrvCloudBase.
HostService make_http_service(CloudEndpoint cloud, std::shared_ptr<ResourceTable> table = shared_resources(),
                              std::chrono::milliseconds send_limit = TransferLimits{}.total);

}  // namespace lrv::host
