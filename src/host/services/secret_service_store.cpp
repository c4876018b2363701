#include <libsecret/secret.h>

#include "host/services/credentials_service.h"

namespace lrv::host {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = "com.lorvane.studio.Credential";
    v.flags = SECRET_SCHEMA_NONE;
    v.attributes[0] = {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return v;
  }();
  return &s;
}

SecretResult failed(GError* error) {
  SecretResult r{false, std::nullopt,
                 std::string("credential store: ") + (error ? error->message : "unknown error")};
  if (error) g_error_free(error);
  return r;
}

SecretResult load(const std::string& entry) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "entry", entry.c_str(), nullptr);
  if (error) return failed(error);
  SecretResult r;
  if (secret) {
    r.value = std::string(secret);
    secret_password_free(secret);
  }
  return r;
}

SecretResult save(const std::string& entry, const std::string& secret) {
  GError* error = nullptr;
  std::string label = "Lorvane Studio " + entry;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                             &error, "entry", entry.c_str(), nullptr);
  if (error) return failed(error);
  return {};
}

SecretResult erase(const std::string& entry) {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "entry", entry.c_str(), nullptr);
  if (error) return failed(error);
  return {};
}

}  // namespace

CredentialStore secret_service_store() { return {load, save, erase}; }

}  // namespace lrv::host
