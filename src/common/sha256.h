// SHA-256 digests of byte strings, written as lowercase hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits, as
// `sha256sum` prints it. A failure of the hashing library is a broken
// invariant (it cannot fail for a digest in memory).
std::string sha256_hex(std::string_view bytes);

}  // namespace zandrel
