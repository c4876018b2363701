// The minisign reader: any signature file, checked against a key made here whose secret half signs
// nothing, is refused with a reason; none passes for the signed data.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/net/base64.h"
#include "host/update/minisign.h"
#include "oracles/signature_oracle.h"

namespace {

// The Base64 of a minisign public-key file for key id "lrvfuzz1" (the id the seeds carry).
const std::string& public_key() {
  static const std::string key = [] {
    FUZZ_CHECK(sodium_init() >= 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    std::string raw = "Ed";
    raw += "lrvfuzz1";
    raw.append(reinterpret_cast<const char*>(pk), sizeof pk);
    const std::string file = "untrusted comment: fuzz key\n" + lrv::host::to_base64(raw) + "\n";
    return lrv::host::to_base64(file);
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view signature_file(reinterpret_cast<const char*>(data), size);
  std::string comment = "untouched";
  const std::string refusal = lrv::host::verify_minisign("lorvane-studio package", public_key(),
                                                         lrv::host::to_base64(signature_file), &comment);
  // The signature as given, not Base64, is refused too.
  const std::string raw_refusal =
      lrv::host::verify_minisign("lorvane-studio package", public_key(), signature_file);
  FUZZ_HOLDS(lrv::fuzzing::minisign_breach(refusal, "untouched", comment, raw_refusal));
  return 0;
}
