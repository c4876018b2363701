#include "host/services/resources.h"

#include "host/service_args.h"

namespace lrv::host {

HostService make_resources_service(std::shared_ptr<ResourceTable> table) {
  return {"resources",
          [table](std::string_view op, const nlohmann::json& args, const CallContext&) {
            if (op != "close") return failure(not_supported("resources", op));
            auto rid = rid_arg(args);
            if (!rid) return failure("invalid args: rid must be a resource id");
            table->take(*rid);
            return success(nullptr);
          },
          {}};
}

}  // namespace lrv::host
