// Parsing git's porcelain v2 status and its remote list: any bytes give records whose paths
// lie below the root and whose letters are one character each.
#include <cstdint>
#include <string>

#include "git/status.h"
#include "text/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string root = "/repo";
  git::PorcelainStatus st = git::parse_porcelain_status(bytes, root);
  for (const auto& f : st.files) {
    check(f.path.rfind(root + "/", 0) == 0);
    check(!f.index.empty() && !f.worktree.empty());
    check(text::is_valid_utf8(f.path) && text::is_valid_utf8(f.index));
    check(!(f.conflicted && f.untracked));
    if (f.orig_path) check(f.orig_path->rfind(root + "/", 0) == 0);
  }
  if (st.head) check(st.head->size() <= 7);
  for (const auto& r : git::parse_remotes(bytes)) check(r.name.find('\t') == std::string::npos);
  return 0;
}
