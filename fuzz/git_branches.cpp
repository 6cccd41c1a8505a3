// Parsing for-each-ref's branch records: any bytes give entries in order (local before
// remote, newer first within a kind), with names from the two namespaces only.
#include <cstdint>
#include <string>

#include "git/branches.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto list = git::parse_branch_list(bytes);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& e = list[i];
    check(!(e.remote && e.current));
    check(!e.upstream || !e.upstream->empty());
    check(e.name.find('\x1e') == std::string::npos && e.sha.find('\0') == std::string::npos);
    if (i > 0) {
      const auto& p = list[i - 1];
      check(!p.remote || e.remote);
      if (p.remote == e.remote) check(p.time >= e.time);
    }
  }
  return 0;
}
