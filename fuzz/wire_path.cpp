// Paths in their wire form, both ways: any bytes a file system holds turn into valid UTF-8
// that reads back as exactly those bytes, two different byte strings never share a spelling,
// and any text the page sends reads without harm (NUL refused, nothing else).
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using fuzz::shown;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool has_nul = bytes.find('\0') != std::string::npos;

  // As a name the system gave us.
  std::string wire = platform::path_to_wire(bytes);
  FUZZ_CHECK_MSG(text::is_valid_utf8(wire), shown(bytes));
  auto back = platform::path_from_wire(wire);
  FUZZ_CHECK_MSG(bool(back) == !has_nul, shown(bytes));
  if (back) FUZZ_CHECK_MSG(*back == bytes, shown(bytes));
  if (text::is_valid_utf8(bytes) && bytes.find("\xEE\xBE") == std::string::npos &&
      bytes.find("\xEE\xBF") == std::string::npos)
    FUZZ_CHECK_MSG(wire == bytes, shown(bytes));

  // As a text the page sent: whatever it names, its wire form names the same thing.
  std::string text = text::to_valid_utf8(bytes);
  auto named = platform::path_from_wire(text);
  FUZZ_CHECK_MSG(bool(named) == (text.find('\0') == std::string::npos), shown(text));
  if (named) {
    auto again = platform::path_from_wire(platform::path_to_wire(*named));
    FUZZ_CHECK_MSG(again && *again == *named, shown(text));
  }
  return 0;
}
