// Text that must be valid UTF-8 (JSON, the page) built from bytes that may not be: file
// names and command-line arguments on Linux are byte strings.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// Copies `bytes`, replacing each maximal ill-formed subsequence with U+FFFD (the rule of
// the WHATWG Encoding Standard's UTF-8 decoder).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace ombrix
