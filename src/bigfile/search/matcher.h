// The match engine of large-document queries: a query turned into one compiled regular
// expression (literal text escaped, whole words wrapped in word boundaries, Unicode,
// multi-line, the document's own line terminator), and the test that admits a query to the
// parallel chunk scans because it cannot match a line break.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "query/regex.h"

namespace ombrix::bigfile {

inline constexpr std::size_t REGEX_SIZE_LIMIT = 64 * 1024 * 1024;

// One compiled query, shared read-only by every thread of a command run; each thread
// matches with a `query::MatchScratch` of its own.
struct Matcher {
  std::shared_ptr<const query::Regex> regex;
};

// `newline_byte` is the document's (0x0D for CR-only documents): `^`, `$` and `.` see
// lines the way the document has them.
Result<Matcher> build_matcher(std::string_view pattern, bool is_regex, bool case_sensitive, bool whole_word,
                              bool dot_all, std::uint8_t newline_byte = 0x0A);

// Every regular-expression meta character preceded by a backslash.
std::string escape_literal(std::string_view text);

// False when the query might match a line break (so chunks cut at line starts could
// answer differently from one pass over the text). Conservative: it refuses some
// queries that cannot.
bool is_line_safe(std::string_view pattern, bool is_regex);

}  // namespace ombrix::bigfile
