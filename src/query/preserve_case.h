// Re-casing a replacement after the text it replaces: "HELLO" makes it upper case, "hello"
// lower case, "Hello" capitalises its first character. Locale-independent full case
// mappings (so "ß" upper-cases to "SS"). Pure; both texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::query {

std::string preserve_case(std::string_view matched, std::string_view replacement);

}  // namespace ombrix::query
