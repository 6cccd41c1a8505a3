// Reading `git blame --porcelain` output: any bytes give commits with hexadecimal ids of
// git's two lengths, each id once, texts in UTF-8, and line entries that all name one of the
// commits, no more of them than the output has lines.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_input.h"
#include "git/blame.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  git::BlameResult r = git::parse_blame_porcelain(bytes);
  const auto output_lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  FUZZ_CHECK(r.lines.size() <= output_lines);
  FUZZ_CHECK(r.lines.empty() || !r.commits.empty());
  for (std::uint32_t i : r.lines) FUZZ_CHECK(i < r.commits.size());
  std::set<std::string> seen;
  for (const auto& c : r.commits) {
    FUZZ_CHECK(c.sha.size() == 40 || c.sha.size() == 64);
    FUZZ_CHECK(std::all_of(c.sha.begin(), c.sha.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }));
    FUZZ_CHECK(c.short_sha == c.sha.substr(0, 7));
    FUZZ_CHECK(c.uncommitted == (c.sha.find_first_not_of('0') == std::string::npos));
    FUZZ_CHECK(seen.insert(c.sha).second);
    for (const std::string* s : {&c.author, &c.email, &c.summary}) {
      FUZZ_CHECK(text::is_valid_utf8(*s));
      FUZZ_CHECK(s->find('\n') == std::string::npos);
    }
    FUZZ_CHECK(c.email.empty() || (c.email.front() != '<' && c.email.back() != '>'));
  }
  return 0;
}
