// A query turned into one compiled matcher, for every search. What the searches share is one
// rule here: the literal escape list, the Unicode word characters, case folding, dot-all,
// `^`/`$` at every line, the pattern checked as typed and then wrapped in a group (so that
// an option verb such as "(*CRLF)", which would change what a line break is, is refused).
// Where the searches differ, each rule is named and the caller picks it in
// `MatcherOptions`: large documents take `WordEdges::Boundary`,
// `LiteralLineBreaks::AsTyped`, the document's line terminator, a 64 MiB program and the
// engine's error text; the folder search takes `WordEdges::Apart`,
// `LiteralLineBreaks::LfOrCrLf`, LF, 100 MiB and the located error form.
//
// A matcher is immutable and may be shared by threads; each matches with a scratch of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "query/regex.h"
#include "query/search_query.h"

namespace ombrix::query {

// What "whole word" asks of a match's two ends.
enum class WordEdges : std::uint8_t {
  // Each end is a word boundary, as `\b`: a word character meets a non-word one there. A
  // query that begins with punctuation therefore matches only right after a word character.
  Boundary,
  // The match neither directly follows nor is directly followed by a word character.
  Apart,
};

// What a line break typed into a literal pattern matches.
enum class LiteralLineBreaks : std::uint8_t {
  AsTyped,   // CR and LF stand for themselves
  LfOrCrLf,  // "\r\n" and "\n" both match a line ending in LF or in CR LF
};

// How a pattern that does not compile is reported.
enum class ErrorForm : std::uint8_t {
  // The engine's description with its offset: "missing closing parenthesis at offset 1".
  EngineText,
  // A heading, the pattern, a caret under the fault and "error: " with the description;
  // `single_line_error` reduces it to the description.
  Located,
};

struct MatcherOptions {
  WordEdges word_edges = WordEdges::Apart;
  LiteralLineBreaks literal_line_breaks = LiteralLineBreaks::LfOrCrLf;
  // The byte that ends a line for `^`, `$` and `.`: LF, or CR for CR-only text.
  std::uint8_t line_terminator = '\n';
  std::size_t size_limit = 100 * 1024 * 1024;  // bytes of compiled program
  ErrorForm errors = ErrorForm::Located;
};

struct Matcher {
  std::shared_ptr<const Regex> regex;
  // The pattern may match a line feed (or needs the whole text, as `\A` does): a search
  // that may treat a file as one text must do so to find the same matches.
  bool may_match_line_feed = true;
};

// The matcher, or the pattern's fault in the options' error form. Reads the query's
// pattern, `is_regex`, `case_sensitive`, `whole_word` and `dot_all` only.
Result<Matcher> build_matcher(const SearchQuery& query, const MatcherOptions& options);

// The expression handed to the engine before whole-word and the wrapping group: the pattern
// as typed for a regular expression, else the literal escaped (see `escape_literal`).
std::string engine_pattern(const SearchQuery& query, LiteralLineBreaks breaks);

// Every meta character of the literal preceded by a backslash (backslash, dot, plus, star,
// question mark, both parentheses, vertical bar, both brackets, both braces, caret, dollar,
// hash, ampersand, hyphen, tilde); with LfOrCrLf, "\r\n" is made "\n" first and every "\n"
// then matches "\r?\n".
std::string escape_literal(std::string_view text, LiteralLineBreaks breaks);

// One line of an error text for the user: the description after the last line that begins
// with "error: ", else the trimmed lines joined by spaces.
std::string single_line_error(std::string_view text);

}  // namespace ombrix::query
