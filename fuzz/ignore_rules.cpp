// Ignore files and override globs from folders the user opens: any text parses (malformed
// lines are skipped), any path gets a verdict, and a pattern that escapes every character
// matches exactly the text it escapes.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "walk/glob.h"
#include "walk/ignore_list.h"
#include "walk/overrides.h"

namespace {

using namespace ombrix;
using namespace ombrix::walk;
using fuzz::FuzzInput;
using fuzz::shown;

void check_escaped_literal(std::string_view path) {
  std::string pattern;
  for (char c : path) {
    pattern.push_back('\\');
    pattern.push_back(c);
  }
  auto glob = Glob::compile(pattern);
  FUZZ_CHECK_MSG(glob, shown(path));
  FUZZ_CHECK_MSG(glob->matches(path), shown(path));
  FUZZ_CHECK_MSG(!glob->matches(std::string(path) + "x"), shown(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  bool is_dir = in.flag();
  std::string_view path = in.piece(64);
  std::string_view text = in.rest();

  IgnoreList list = IgnoreList::parse(text);
  Verdict v = list.match(path, is_dir);
  FUZZ_CHECK(v == Verdict::None || v == Verdict::Ignore || v == Verdict::Allow);
  if (list.empty()) FUZZ_CHECK(v == Verdict::None);

  Overrides overrides;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    (void)overrides.add(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  }
  Verdict o = overrides.match(path, is_dir);
  if (overrides.empty()) FUZZ_CHECK(o == Verdict::None);

  if (auto glob = Glob::compile(text.substr(0, 256))) {
    (void)glob->matches(path);
    (void)glob->matches_folder_itself(path);
  }
  // A backslash escapes one character, so only ASCII paths escape byte by byte.
  bool ascii = true;
  for (unsigned char c : path) ascii = ascii && c < 0x80;
  if (ascii) check_escaped_literal(path);
  return 0;
}
