#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/service_registry.h"

namespace lrv::host {

// The one entry of the credential store that the page may use.
inline constexpr const char* api_key_entry = "lrv.cloud.apiKey";

struct SecretResult {
  bool ok = true;
  std::optional<std::string> value;
  std::string error;  // never holds the secret
};

// A protected credential store, by entry name.
struct CredentialStore {
  std::function<SecretResult(const std::string& entry)> load;
  std::function<SecretResult(const std::string& entry, const std::string& secret)> save;
  std::function<SecretResult(const std::string& entry)> erase;
};

// The desktop's Secret Service through libsecret.
CredentialStore secret_service_store();

// "credentials": get {} -> the key or null, set {value} -> null, delete {} ->
// null, always on the entry "lrv.cloud.apiKey"; no call can name another.
HostService make_credentials_service(CredentialStore store = secret_service_store());

}  // namespace lrv::host
