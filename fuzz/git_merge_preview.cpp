// Reading the outputs a merge preview asks git for: any bytes give a set of trimmed lines, remote
// branch names without their namespace and never a remote's HEAD, and two counts.
#include <cstdint>
#include <string>

#include "git/merge_preview.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& line : git::collect_line_set(bytes)) {
    check(line.find('\n') == std::string::npos);
    if (!line.empty()) check(!blank(line.front()) && !blank(line.back()));
  }
  for (const auto& name : git::containing_remote_branches(bytes)) {
    check(!name.empty() && name.find('\n') == std::string::npos);
    check(name.size() < 5 || name.compare(name.size() - 5, 5, "/HEAD") != 0);
  }
  auto [left, right] = git::parse_left_right_counts(bytes);
  (void)left;
  (void)right;
  return 0;
}
