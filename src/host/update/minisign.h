#pragma once

#include <string>
#include <string_view>

namespace lrv::host {

// Checks a minisign signature with libsodium. `pubkey` is the Base64 of a
// minisign public-key file, `signature` the Base64 of a minisign signature
// file, `data` the signed bytes. Every part is required: the key and the
// signature parse, their key ids agree, the signature verifies over the data
// ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global signature
// verifies over the signature and the trusted comment. Answers an empty text
// when all of it holds, else why not. When it holds, `trusted_comment` (if
// given) receives the comment the signature vouches for.
std::string verify_minisign(std::string_view data, std::string_view pubkey, std::string_view signature,
                            std::string* trusted_comment = nullptr);

}  // namespace lrv::host
