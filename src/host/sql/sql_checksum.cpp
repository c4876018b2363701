#include "host/sql/sql_checksum.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lrv::host {

std::string sha384(std::string_view text) {
  std::string digest(48, '\0');
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), reinterpret_cast<unsigned char*>(digest.data()), &size,
                 EVP_sha384(), nullptr) != 1 ||
      size != digest.size())
    throw std::runtime_error("SHA-384 is not available");
  return digest;
}

}  // namespace lrv::host
