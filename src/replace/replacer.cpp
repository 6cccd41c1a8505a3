/*
 * Replaces the matches of a query in one text. Replacer::create compiles the query and, for a
 * regex, parses the replacement into a template; apply then walks the matches in order, passes
 * over those in the skip set, and joins the untouched stretches with the new pieces under the
 * limit from result_limit.
 */
#include "replace/replacer.h"

#include <algorithm>
#include <vector>

#include "query/preserve_case.h"
#include "search/matcher.h"

namespace ombrix::replace {
namespace {

constexpr std::size_t kResultFloor = std::size_t{64} << 20;
constexpr std::size_t kResultCeiling = std::size_t{1} << 30;

// Line and UTF-16 column of successive match starts, scanning the text once.
class Position {
 public:
  explicit Position(std::string_view text) : text_(text) {}
  // Offsets must not decrease from call to call: the scan never goes back, so a smaller one would
  // answer the position already reached.
  SkipPair at(std::size_t offset) {
    for (; scanned_ < offset; ++scanned_) {
      if (text_[scanned_] == '\n') {
        ++line_;
        column_ = 0;
        continue;
      }
      auto b = static_cast<unsigned char>(text_[scanned_]);
      if ((b & 0xC0) == 0x80) continue;  // continuation byte
      // Four-byte UTF-8 sequences take two UTF-16 units: after an `a` and one such character the
      // column is 3.
      column_ += b >= 0xF0 ? 2 : 1;
    }
    return {line_, column_};
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
};

}  // namespace

std::size_t result_limit(std::size_t input_size) {
  // Compared before multiplying, so the product cannot overflow. A 10 MiB input gets the 64 MiB
  // floor, 100 MiB gets 400 MiB, and 300 MiB gets the 1 GiB ceiling.
  std::size_t four = input_size > kResultCeiling / 4 ? kResultCeiling : input_size * 4;
  return std::min(kResultCeiling, std::max(kResultFloor, four));
}

Result<Replacer> Replacer::create(const search::SearchQuery& query, std::string replacement) {
  auto matcher = search::build_search_matcher(query);
  if (!matcher) return make_error(search::single_line_error(matcher.message()));
  Replacer r;
  r.regex_ = std::move(matcher->regex);
  r.is_regex_ = query.is_regex;
  r.preserve_case_ = query.preserve_case;
  if (r.is_regex_)
    r.template_ = query::parse_replacement_template(replacement, r.regex_->group_count(), r.regex_->has_named_groups());
  r.replacement_ = std::move(replacement);
  return r;
}

Result<Replaced> Replacer::apply(std::string_view text, const SkipSet& skip) const {
  query::MatchScratch scratch(*regex_);
  query::MatchIterator matches(*regex_, scratch, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::size_t limit = result_limit(text.size());
  Position position(text);
  std::vector<query::Span> groups;
  Replaced out;
  std::size_t copied = 0;
  std::string piece;
  for (;;) {
    auto next = matches.next();
    if (!next) return make_error(kTooComplexText);
    if (!*next) break;
    query::Span m = **next;
    // `copied` stays where it is, so the skipped match goes out unchanged with the next gap or the
    // tail.
    if (!skip.empty() && skip.count(position.at(m.start))) continue;

    piece.clear();
    if (is_regex_) {
      groups.clear();
      for (std::uint32_t i = 0; i < regex_->group_count(); ++i) groups.push_back(scratch.group(i));
      groups[0] = m;
      query::MatchContext ctx{text, groups};
      query::expand_replacement_into(piece, template_, ctx, regex_->names());
    } else {
      piece = replacement_;
    }
    if (preserve_case_) piece = query::preserve_case(text.substr(m.start, m.size()), piece);

    std::size_t gap = m.start - copied;
    if (out.text.size() + gap + piece.size() > limit) return make_error(kResultTooLargeText);
    out.text.append(text.substr(copied, gap));
    out.text.append(piece);
    copied = m.end;
    ++out.count;
  }
  // The text is left empty here, not a copy of the input, so callers must look at `count` first.
  if (out.count == 0) return out;
  if (out.text.size() + (text.size() - copied) > limit) return make_error(kResultTooLargeText);
  out.text.append(text.substr(copied));
  return out;
}

}  // namespace ombrix::replace
