// A text in double quotes with quotes, backslashes and control characters escaped, as
// error texts quote values that may hold anything.
#pragma once

#include <string>
#include <string_view>

namespace ombrix {

std::string quote_text(std::string_view text);

}  // namespace ombrix
