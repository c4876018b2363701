/*
 * Checks a minisign signature over a block of data, given the key and the signature as Base64
 * text. verify_minisign drives the rest: both parsers turn the outer Base64 into lines, and those
 * into byte strings of fixed length, which the libsodium calls rely on because they take bare
 * pointers. The key ids are compared first, then the signature over the data or its hash, then the
 * global signature over the signature and the trusted comment. The first step that fails ends the
 * check with its error text.
 */
#include "host/update/minisign.h"

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/net/base64.h"

namespace lrv::host {

namespace {

constexpr std::size_t key_id_bytes = 8;
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

struct PublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

struct Signature {
  bool prehashed = false;  // "ED": signed over the BLAKE2b-512 hash of the data
  std::string key_id;
  std::string signature;  // 64 bytes
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes
};

// Takes blanks off both ends, so that a key or signature ending in a line feed reaches the Base64
// decoder without it. The result points into the caller's text.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The lines of a minisign file: each ends in a line feed (the last one may
// lack it); a carriage return before it is dropped.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines. The parsers
  // count on this when they compare the number of lines.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The key id as minisign shows it: the eight bytes last to first, in hex.
std::string key_id_text(const std::string& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    auto b = static_cast<unsigned char>(*it);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<PublicKey> parse_public_key(std::string_view base64) {
  auto file = from_base64(trim(base64));
  if (!file) return std::nullopt;
  std::vector<std::string> lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return std::nullopt;
  auto bytes = from_base64(lines[1]);
  // The second line holds 2 + 8 + 32 = 42 bytes: "Ed", the key id and the key. The exact length
  // makes both substr calls below valid and leaves a key of just the size that verifies reads.
  if (!bytes || bytes->size() != 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES || !bytes->starts_with("Ed"))
    return std::nullopt;
  return PublicKey{bytes->substr(2, key_id_bytes), bytes->substr(2 + key_id_bytes)};
}

std::optional<Signature> parse_signature(std::string_view base64) {
  auto file = from_base64(trim(base64));
  if (!file) return std::nullopt;
  std::vector<std::string> lines = lines_of(*file);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature, in that order.
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::nullopt;
  auto bytes = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // The signature line holds 2 + 8 + 64 = 74 bytes, the global signature 64 with no header of its
  // own.
  if (!bytes || bytes->size() != 2 + key_id_bytes + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES)
    return std::nullopt;
  std::string algorithm = bytes->substr(0, 2);
  // The two marks differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  if (algorithm != "Ed" && algorithm != "ED") return std::nullopt;
  // The trusted comment is kept without its prefix, since the global signature covers only the
  // text after it.
  return Signature{algorithm == "ED", bytes->substr(2, key_id_bytes), bytes->substr(2 + key_id_bytes),
                   lines[2].substr(trusted_prefix.size()), *global};
}

// The lengths of `signature` and `key` are not passed on: libsodium reads 64 and 32 bytes whatever
// the strings hold, so callers must hand in parsed values.
bool verifies(const std::string& signature, std::string_view message, const std::string& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

std::string blake2b_512(std::string_view data) {
  // The longest BLAKE2b output, 64 bytes; the null key of length 0 below makes it a plain, unkeyed
  // hash.
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return hash;
}

}  // namespace

std::string verify_minisign(std::string_view data, std::string_view pubkey, std::string_view signature,
                            std::string* trusted_comment) {
  // sodium_init answers 1 when the library is already running, so only a negative value is a
  // failure and repeated checks are fine.
  if (sodium_init() < 0) return "the signature cannot be checked: libsodium did not start";
  auto key = parse_public_key(pubkey);
  if (!key) return "the update key is not a minisign public key";
  auto sig = parse_signature(signature);
  if (!sig) return "the update's signature is not a minisign signature";
  // The ids are only labels that allow a clearer message for a wrong key; the proof is in the two
  // verifies calls below.
  if (sig->key_id != key->key_id)
    return "the update is signed by key " + key_id_text(sig->key_id) + ", not by the update key " +
           key_id_text(key->key_id);
  // Declared outside the condition because the view passed to verifies points into it.
  std::string hashed;
  if (sig->prehashed) hashed = blake2b_512(data);
  if (!verifies(sig->signature, sig->prehashed ? std::string_view(hashed) : data, key->key))
    return "the update's signature does not match the downloaded file";
  // The message is the 64 raw signature bytes followed by the comment, which ties the comment to
  // this one signature.
  if (!verifies(sig->global_signature, sig->signature + sig->trusted_comment, key->key))
    return "the trusted comment of the update's signature does not verify";
  if (trusted_comment) *trusted_comment = sig->trusted_comment;
  return {};
}

}  // namespace lrv::host
