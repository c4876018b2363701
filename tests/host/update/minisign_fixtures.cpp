/*
 * Makes minisign key and signature files from raw libsodium keys, so that tests can produce both
 * valid and deliberately damaged input. A key has to come from `generate`, which also initialises
 * libsodium, before it can sign. Signing makes two Ed25519 signatures, the second covering the
 * first together with the trusted comment, and Base64 wraps the binary lines.
 */
#include "minisign_fixtures.h"

#include <sodium.h>

namespace lrv::testing {

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string ed25519(std::string_view message, const std::string& secret_key) {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes_of(message),
                       message.size(), bytes_of(secret_key));
  return sig;
}

std::string key_id_hex(const std::string& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The id is shown from its last byte to its first, so bytes 01 02 ... 08 read 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    // Where char is signed, a byte above 0x7F would otherwise give a negative index.
    auto b = static_cast<unsigned char>(*it);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating zero: 3 bytes need 5 characters here, and 4 remain.
  out.pop_back();
  return out;
}

std::string unbase64(std::string_view text) {
  // Decoding never yields more bytes than there are characters, so this size suffices until `len`
  // trims it.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                    nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

MinisignKey MinisignKey::generate() {
  // sodium_init answers 1 when it has already run, so only a negative result is a failure.
  if (sodium_init() < 0) return {};
  MinisignKey k{std::string(8, '\0'), std::string(crypto_sign_PUBLICKEYBYTES, '\0'),
                std::string(crypto_sign_SECRETKEYBYTES, '\0')};
  randombytes_buf(k.key_id.data(), k.key_id.size());
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                      reinterpret_cast<unsigned char*>(k.secret_key.data()));
  return k;
}

std::string MinisignKey::public_file() const {
  return "untrusted comment: minisign public key: " + key_id_hex(key_id) + "\n" +
         base64("Ed" + key_id + public_key) + "\n";
}

std::string MinisignKey::sign_file(std::string_view data, bool prehashed,
                                   std::string_view trusted_comment) const {
  std::string message(data);
  if (prehashed) {
    // `message` is now the 64-byte hash, while `data` still views the caller's bytes.
    message.assign(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), message.size(), bytes_of(data),
                       data.size(), nullptr, 0);
  }
  std::string sig = ed25519(message, secret_key);
  // Covers the 64 signature bytes and the comment's text, but neither the algorithm letters, the
  // key id nor the "trusted comment: " prefix.
  std::string global = ed25519(sig + std::string(trusted_comment), secret_key);
  return "untrusted comment: signature from a test key\n" + base64((prehashed ? "ED" : "Ed") + key_id + sig) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global) + "\n";
}

}  // namespace lrv::testing
