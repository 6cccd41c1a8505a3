// The query matcher with the folder search's rules, which Replace in Files and the live
// pattern check share: a match stands apart from word characters at the ends of a whole
// word, a line break typed into a literal matches LF or CR LF, LF ends a line, a program may
// take 100 MiB, and a pattern's fault comes in the located form that `single_line_error`
// reduces to one line for the user.
#pragma once

#include <string>

#include "common/result.h"
#include "query/matcher.h"
#include "query/search_query.h"

namespace ombrix::search {

using query::SearchQuery;
using query::single_line_error;

inline constexpr query::MatcherOptions kFolderMatcherOptions{
    .word_edges = query::WordEdges::Apart,
    .literal_line_breaks = query::LiteralLineBreaks::LfOrCrLf,
    .line_terminator = '\n',
    .size_limit = 100 * 1024 * 1024,
    .errors = query::ErrorForm::Located,
};

// The text handed to the engine: the pattern as typed for a regular expression; for a
// literal, "\r\n" made "\n", every meta character escaped, then each "\n" made "\r?\n".
inline std::string prepare_search_pattern(const SearchQuery& query) {
  return query::engine_pattern(query, kFolderMatcherOptions.literal_line_breaks);
}

// The matcher, or the pattern's fault in its several-line form.
inline Result<query::Matcher> build_search_matcher(const SearchQuery& query) {
  return query::build_matcher(query, kFolderMatcherOptions);
}

}  // namespace ombrix::search
