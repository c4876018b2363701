/*
 * Answers the page's credential calls by passing them to a store given as three functions, always
 * with the same fixed entry name, and turns each store result into an answer.
 */
#include "host/services/credentials_service.h"

#include "host/service_args.h"

namespace lrv::host {

namespace {

// The caller builds the value before the result is checked; on a failure it is dropped and only
// the error goes out.
Answer answer_of(const SecretResult& r, nlohmann::json value) {
  if (!r.ok) return failure(r.error);
  return success(std::move(value));
}

}  // namespace

HostService make_credentials_service(CredentialStore store) {
  return {"credentials",
          [store](std::string_view op, const nlohmann::json& args, const CallContext&) {
            if (op == "get") {
              SecretResult r = store.load(api_key_entry);
              // A successful load without a value answers null, which keeps "no key" apart from a
              // failed load.
              return answer_of(r, r.value ? nlohmann::json(*r.value) : nlohmann::json(nullptr));
            }
            if (op == "set") {
              auto value = text_arg(args, "value");
              if (!value || value->empty()) return failure("invalid args: value must be a non-empty text");
              return answer_of(store.save(api_key_entry, *value), nullptr);
            }
            if (op == "delete") return answer_of(store.erase(api_key_entry), nullptr);
            return failure(not_supported("credentials", op));
          },
          {}};
}

}  // namespace lrv::host
