// The line-staging pieces that read what others wrote: git's `diff-files -p` output, rebuilt
// into the working-tree side, and the page's line picks, merged and written as a patch. Any
// input either is refused or gives a merged list whose old side is the base, and a patch
// whose every hunk holds as many lines of each side as its header says.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "git/line_staging.h"

namespace {

using namespace ombrix;

void check_patch(const std::string& patch) {
  FUZZ_CHECK(patch.rfind("diff --git a/f b/f\n--- a/f\n+++ b/f\n", 0) == 0);
  std::size_t pos = patch.find("\n@@") + 1;
  FUZZ_CHECK(pos != 0);
  long old_left = 0, new_left = 0;
  bool any_change = false;
  while (pos < patch.size()) {
    std::size_t lf = patch.find('\n', pos);
    FUZZ_CHECK(lf != std::string::npos);  // every patch line ends with a line feed
    std::string_view line(patch.data() + pos, lf - pos);
    pos = lf + 1;
    if (line.rfind("@@ ", 0) == 0) {
      FUZZ_CHECK(old_left == 0 && new_left == 0);
      unsigned long a = 0, b = 0, c = 0, d = 0;
      FUZZ_CHECK(std::sscanf(std::string(line).c_str(), "@@ -%lu,%lu +%lu,%lu @@", &a, &b, &c, &d) == 4);
      FUZZ_CHECK(b > 0 || d > 0);
      old_left = static_cast<long>(b);
      new_left = static_cast<long>(d);
      continue;
    }
    FUZZ_CHECK(!line.empty());
    switch (line.front()) {
      case ' ': --old_left, --new_left; break;
      case '-': --old_left, any_change = true; break;
      case '+': --new_left, any_change = true; break;
      case '\\': FUZZ_CHECK(line == "\\ No newline at end of file"); break;
      default: FUZZ_CHECK(false);
    }
    FUZZ_CHECK(old_left >= 0 && new_left >= 0);
  }
  FUZZ_CHECK(old_left == 0 && new_left == 0 && any_change);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  if (in.flag()) {
    std::string index(in.piece(512));
    std::string_view diff = in.rest();
    auto rebuilt = git::worktree_side_of_diff(diff, index);
    if (diff.empty()) FUZZ_CHECK(rebuilt && *rebuilt == index);
    if (!rebuilt) FUZZ_CHECK(!rebuilt.message().empty());
    return 0;
  }
  std::string base_bytes(in.piece(256)), other_bytes(in.piece(256));
  std::vector<git::LinePick> picks(in.number(6));
  for (auto& p : picks) p = {in.number(12), in.number(12), in.number(12), in.number(12)};
  const auto base = git::split_at_newlines(base_bytes), other = git::split_at_newlines(other_bytes);
  auto merged = git::merge_picked_lines(base, other, picks);
  if (!merged) {
    FUZZ_CHECK(merged.message() == "ombrix-stale: a line range is outside the file");
    return 0;
  }
  std::vector<std::string_view> old_side;
  for (const auto& l : *merged)
    if (l.kind != git::LineKind::Added) old_side.push_back(l.bytes);
  FUZZ_CHECK(old_side == base);
  if (auto patch = git::write_line_patch("f", *merged)) check_patch(*patch);
  return 0;
}
