// The digest that ties a replaced file to its backup: the undo restores a file only while
// its bytes still have the digest the replace answered. BLAKE2b-256 (libsodium's generic
// hash), so that no other content can be made to pass for the replaced one.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::replace {

// 64 lower-case hexadecimal digits.
std::string content_digest(std::string_view bytes);

}  // namespace ombrix::replace
