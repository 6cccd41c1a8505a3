// The match engine of large-document queries: the query matcher with a large document's
// rules (word boundaries at the ends of a whole word, a literal's line breaks as typed, the
// document's own line terminator, a 64 MiB program, the engine's error text), and the test
// that admits a query to the parallel chunk scans because it cannot match a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "query/matcher.h"
#include "query/pattern_features.h"
#include "query/search_query.h"

namespace ombrix::bigfile {

inline constexpr std::size_t REGEX_SIZE_LIMIT = 64 * 1024 * 1024;

using query::BigSearchArgs;
using query::is_line_safe;
// One compiled query, shared read-only by every thread of a command run; each thread
// matches with a `query::MatchScratch` of its own.
using query::Matcher;

// `newline_byte` is the document's (0x0D for CR-only documents): `^`, `$` and `.` see
// lines the way the document has them.
Result<Matcher> build_matcher(std::string_view pattern, bool is_regex, bool case_sensitive, bool whole_word,
                              bool dot_all, std::uint8_t newline_byte = 0x0A);

}  // namespace ombrix::bigfile
