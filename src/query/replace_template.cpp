/*
 * Turns a replacement text into a list of pieces once, then expands that list for any number of
 * matches. Parsing settles which dollar sequences are references, using the pattern's group count,
 * so the expansion needs no syntax checks. Expansion copies from the subject by span, and a
 * reference that has nothing to insert adds no text.
 */
#include "query/replace_template.h"

#include <algorithm>

namespace ombrix::query {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ReplacementTemplate parse_replacement_template(std::string_view text, std::uint32_t group_count,
                                               bool has_named_groups) {
  ReplacementTemplate out;
  std::string literal;
  // Flushes the pending text before adding a reference, which keeps the pieces in order and avoids
  // empty literals. The `clear` matters because a moved-from string has no guaranteed content.
  auto push = [&](TemplatePiece piece) {
    if (!literal.empty()) out.push_back(TemplatePiece{TemplatePiece::Kind::Literal, std::move(literal), 0});
    literal.clear();
    out.push_back(std::move(piece));
  };
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '$' || i + 1 >= text.size()) {
      literal.push_back(c);
      ++i;
      continue;
    }
    char d = text[i + 1];
    if (d == '$') {
      literal.push_back('$');
      i += 2;
    } else if (d == '&') {
      push({TemplatePiece::Kind::Group, {}, 0});
      i += 2;
    } else if (d == '`') {
      push({TemplatePiece::Kind::Before, {}, 0});
      i += 2;
    } else if (d == '\'') {
      push({TemplatePiece::Kind::After, {}, 0});
      i += 2;
    } else if (d == '<' && has_named_groups && text.find('>', i + 2) != std::string_view::npos) {
      std::size_t close = text.find('>', i + 2);
      push({TemplatePiece::Kind::Named, std::string(text.substr(i + 2, close - i - 2)), 0});
      i = close + 1;
    } else if (is_digit(d)) {
      std::uint32_t one = static_cast<std::uint32_t>(d - '0');
      // Two digits are tried before one. With a `group_count` of 3, "$12" is group 1 followed by
      // the text "2"; with 13 it is group 12. "$01" is group 1, while "$0" and "$00" stay text.
      if (i + 2 < text.size() && is_digit(text[i + 2])) {
        std::uint32_t two = one * 10 + static_cast<std::uint32_t>(text[i + 2] - '0');
        if (two != 0 && two < group_count) {
          push({TemplatePiece::Kind::Group, {}, two});
          i += 3;
          continue;
        }
      }
      if (one != 0 && one < group_count) {
        push({TemplatePiece::Kind::Group, {}, one});
        i += 2;
      } else {
        literal.push_back('$');
        // Steps over the dollar sign alone, so the digit is read next as ordinary text.
        ++i;
      }
    } else {
      literal.push_back('$');  // "$<" without a name, "$x": the dollar sign is text
      ++i;
    }
  }
  if (!literal.empty()) out.push_back(TemplatePiece{TemplatePiece::Kind::Literal, std::move(literal), 0});
  return out;
}

void expand_replacement_into(std::string& out, const ReplacementTemplate& tmpl, const MatchContext& match,
                             const GroupNames& names) {
  const std::string_view s = match.subject;
  auto put_span = [&](Span span) {
    // A group that took no part, or a span that does not fit the subject, appends nothing.
    if (span.matched() && span.start <= span.end && span.end <= s.size()) out.append(s.substr(span.start, span.size()));
  };
  const Span whole = match.groups.empty() ? Span{} : match.groups[0];
  for (const TemplatePiece& piece : tmpl) {
    switch (piece.kind) {
      case TemplatePiece::Kind::Literal: out += piece.text; break;
      case TemplatePiece::Kind::Group:
        if (piece.group < match.groups.size()) put_span(match.groups[piece.group]);
        break;
      case TemplatePiece::Kind::Named:
        // The first entry with the name decides, as in `Regex::group_number`, even if that group
        // took no part in the match.
        for (const auto& [name, number] : names) {
          if (name == piece.text) {
            if (number < match.groups.size()) put_span(match.groups[number]);
            break;
          }
        }
        break;
      case TemplatePiece::Kind::Before:
        if (whole.matched()) {
          // A `before_from` beyond the match start becomes an empty span instead of a reversed
          // one.
          std::size_t from = std::min(match.before_from, whole.start);
          put_span(Span{from, whole.start});
        }
        break;
      case TemplatePiece::Kind::After:
        if (whole.matched()) {
          // For a match at 4 to 6 in 10 bytes, the default `after_to` is cut to 10 and inserts 6
          // to 10; an `after_to` of 5 is raised to 6 and inserts nothing.
          std::size_t to = std::max(std::min(match.after_to, s.size()), whole.end);
          put_span(Span{whole.end, to});
        }
        break;
    }
  }
}

std::string expand_replacement(const ReplacementTemplate& tmpl, const MatchContext& match, const GroupNames& names) {
  std::string out;
  expand_replacement_into(out, tmpl, match, names);
  return out;
}

}  // namespace ombrix::query
