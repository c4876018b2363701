#pragma once

#include <string>
#include <string_view>

namespace lrv::testing {

// A minisign key pair made with libsodium, written in minisign's file formats.
struct MinisignKey {
  std::string key_id;  // 8 bytes
  std::string public_key;
  std::string secret_key;  // libsodium's 64-byte form

  static MinisignKey generate();
  // The public-key file: comment line with the key id, then "Ed", id and key in Base64.
  std::string public_file() const;
  // The signature file of `data`: "Ed" signs the data, "ED" its BLAKE2b-512 hash.
  std::string sign_file(std::string_view data, bool prehashed = true,
                        std::string_view trusted_comment = "timestamp:1700000000\tfile:lorvane-studio") const;
};

std::string base64(std::string_view bytes);
std::string unbase64(std::string_view text);

}  // namespace lrv::testing
