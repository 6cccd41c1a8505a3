// A search query turned into a compiled matcher: the literal or regular-expression pattern,
// case folding, whole-word half boundaries, dot-all, and `^`/`$` at every line with LF as
// the only line break. Also the reduction of the engine's errors to one line for the user.
//
// A matcher is immutable and may be shared; each thread matches with its own scratch.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "query/regex.h"
#include "search/query.h"

namespace ombrix::search {

// The text handed to the engine: the pattern as typed for a regular expression; for a
// literal, "\r\n" made "\n", every meta character escaped, then each "\n" made "\r?\n".
std::string prepare_search_pattern(const SearchQuery& query);

struct SearchMatcher {
  std::shared_ptr<const query::Regex> regex;
  // The pattern may match a line feed (or needs the whole text, as `\A` does): a search that
  // may treat the file as one text must do so to find the same matches.
  bool may_match_line_feed = true;
};

// The matcher, or the engine's error in its several-line form (pass it through
// `single_line_error` for the user).
Result<SearchMatcher> build_search_matcher(const SearchQuery& query);

// One line of an error text: the description after the last "error: " line, else the
// trimmed lines joined by spaces.
std::string single_line_error(std::string_view text);

// The conservative test behind `may_match_line_feed`, on the prepared pattern.
bool pattern_may_match_line_feed(std::string_view pattern, bool dot_all);

}  // namespace ombrix::search
