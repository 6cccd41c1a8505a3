// What a pattern may do, read from its text before it runs: whether it turns on an inline
// flag, and whether it can match a line break. The two searches ask the second question for
// different reasons and so keep a rule each:
//   `is_line_safe` (large documents): may the query run on chunks cut at line starts, in
//     parallel? A short list of features, CR and LF both counted as line breaks, that
//     refuses some patterns that cannot match one (such as \t).
//   `may_match_line_feed` (folder search): must the file be matched as one text? A reading
//     of escapes, classes and ranges that refuses far fewer, LF alone counted (a CR stays
//     part of the line in that search).
// Both err only towards "may": a pattern that can match a line break is never admitted.
#pragma once

#include <string_view>

namespace ombrix::query {

// False when the query might match a line break; `dot_all` is the caller's to check.
bool is_line_safe(std::string_view pattern, bool is_regex);

// True when the engine pattern (see `engine_pattern`) might match a line feed, or needs the
// whole text (`\A`, `\z`, `\G`).
bool may_match_line_feed(std::string_view engine_pattern, bool dot_all);

// Whether an inline flag group turns `letter` on: "(?s)", "(?is:", "(?x-i)".
bool sets_inline_flag(std::string_view pattern, char letter);

}  // namespace ombrix::query
