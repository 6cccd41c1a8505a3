// Reading the editable range's log: any bytes give commits whose texts are UTF-8, whose
// messages end in no white space and whose summaries are their messages' first lines.
#include <cstdint>
#include <string>

#include "git/history_range.h"
#include "text/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& c : git::parse_history_log(bytes)) {
    check(text::is_valid_utf8(c.message) && text::is_valid_utf8(c.summary) && text::is_valid_utf8(c.author));
    check(c.message.empty() || (c.message.back() != '\n' && c.message.back() != ' '));
    check(c.message.rfind(c.summary, 0) == 0);
    check(c.summary.find('\n') == std::string::npos);
    for (const auto& p : c.parents) check(!p.empty() && p.find(' ') == std::string::npos);
  }
  return 0;
}
