/*
 * Hashes a byte string with a single OpenSSL call and spells out each digest byte as two digits
 * taken from a lookup string.
 */
#include "common/sha256.h"

#include <openssl/evp.h>

#include <array>

#include "zandrel/check.h"

namespace zandrel {

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const int done =
      EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  ZANDREL_CHECK(done == 1 && length == 32, "SHA-256 of a text in memory cannot fail");
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: 0xa7 gives "a" from the shift, then "7" from the mask.
    hex += DIGITS[digest[i] >> 4];
    hex += DIGITS[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace zandrel
