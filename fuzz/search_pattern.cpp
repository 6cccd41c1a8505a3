// Search patterns as users type them: any text with any flags either compiles or answers one
// line of error under the folder search's rules and under a large document's, matching any
// bytes ends (the engine's limits hold), a literal always compiles and finds its own text,
// and a pattern the chunk scans admit never needs a whole file in the folder search.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "bigfile/search/matcher.h"
#include "query/pattern_features.h"
#include "search/matcher.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::search;
using fuzz::FuzzInput;
using fuzz::shown;

// Every match lies inside the subject and holds none of `unseen` (the line breaks a pattern
// was judged unable to match).
void run_over(const query::Matcher& m, std::string_view subject, std::string_view unseen = {},
              const std::string& pattern = {}) {
  query::MatchScratch scratch(*m.regex);
  query::MatchIterator it(*m.regex, scratch, reinterpret_cast<const std::uint8_t*>(subject.data()), subject.size());
  for (int i = 0; i < 10000; ++i) {
    auto next = it.next();
    if (!next || !*next) return;
    FUZZ_CHECK((*next)->start <= (*next)->end && (*next)->end <= subject.size());
    if (!unseen.empty())
      FUZZ_CHECK_MSG(subject.substr((*next)->start, (*next)->size()).find_first_of(unseen) == std::string_view::npos,
                     shown(pattern));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  SearchQuery q;
  std::uint8_t flags = in.byte();
  q.is_regex = flags & 1;
  q.case_sensitive = flags & 2;
  q.whole_word = flags & 4;
  q.dot_all = flags & 8;
  q.multiline = true;
  q.max_results = 1;
  q.pattern = std::string(in.piece(200));
  std::string_view subject = in.rest();

  auto m = build_search_matcher(q);
  if (m) {
    run_over(*m, subject, m->may_match_line_feed ? "" : "\n", q.pattern);
  } else {
    std::string line = single_line_error(m.message());
    FUZZ_CHECK_MSG(line.find('\n') == std::string::npos, shown(line));
  }
  auto big = bigfile::build_matcher(q.pattern, q.is_regex, q.case_sensitive, q.whole_word, q.dot_all);
  const bool line_safe = !q.dot_all && query::is_line_safe(q.pattern, q.is_regex);
  if (big) run_over(*big, subject, line_safe ? "\n" : "", q.pattern);

  // A literal of valid text compiles and matches itself.
  SearchQuery lit = q;
  lit.is_regex = false;
  lit.whole_word = false;
  lit.case_sensitive = true;
  auto lm = build_search_matcher(lit);
  bool valid = text::is_valid_utf8(lit.pattern);
  if (valid) FUZZ_CHECK_MSG(lm, shown(lit.pattern) + ": " + (lm ? "" : lm.message()));
  if (lm && valid && lit.pattern.find('\r') == std::string::npos) {
    query::MatchScratch scratch(*lm->regex);
    auto found = lm->regex->find(scratch, reinterpret_cast<const std::uint8_t*>(lit.pattern.data()), lit.pattern.size(), 0);
    FUZZ_CHECK_MSG(found && *found && (*found)->start == 0 && (*found)->end == lit.pattern.size(), shown(lit.pattern));
  }
  return 0;
}
