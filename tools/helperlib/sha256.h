// SHA-256 of a block of bytes, for the content hash a manifest records per
// resource (and a server may send as its ETag).
#pragma once
#include <string>
#include <string_view>

// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
