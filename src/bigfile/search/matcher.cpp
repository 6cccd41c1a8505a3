/*
 * Compiles a large document's query through the shared query matcher. The caller's switches pass
 * through unchanged, while the engine options are the same for every query except the line
 * terminator.
 */
#include "bigfile/search/matcher.h"

namespace ombrix::bigfile {
namespace {

query::MatcherOptions document_matcher_options(std::uint8_t newline_byte) {
  query::MatcherOptions options;
  options.word_edges = query::WordEdges::Boundary;
  options.literal_line_breaks = query::LiteralLineBreaks::AsTyped;
  // A carriage return has to be asked for explicitly; any other byte value falls back to a line
  // feed.
  options.line_terminator = newline_byte == '\r' ? '\r' : '\n';
  options.size_limit = REGEX_SIZE_LIMIT;
  options.errors = query::ErrorForm::EngineText;
  return options;
}

}  // namespace

Result<Matcher> build_matcher(std::string_view pattern, bool is_regex, bool case_sensitive, bool whole_word,
                              bool dot_all, std::uint8_t newline_byte) {
  query::SearchQuery q;
  q.pattern = std::string(pattern);
  q.is_regex = is_regex;
  q.case_sensitive = case_sensitive;
  q.whole_word = whole_word;
  q.dot_all = dot_all;
  return query::build_matcher(q, document_matcher_options(newline_byte));
}

}  // namespace ombrix::bigfile
