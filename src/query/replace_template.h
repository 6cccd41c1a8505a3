// Replacement templates: the text that replaces each match of a regular-expression query,
// with references to the whole match ("$&"), numbered and named groups ("$1", "$01",
// "$<name>"), the text before and after the match ("$`", "$'") and "$$" for a dollar sign.
// Parsing never fails: whatever is not a reference is literal text.
//
// Pure functions; shared by the large-file Replace All and the folder-wide Replace in Files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/regex.h"

namespace ombrix::query {

struct TemplatePiece {
  enum class Kind : std::uint8_t { Literal, Group, Named, Before, After };
  Kind kind = Kind::Literal;
  std::string text;         // Literal: the text (never empty); Named: the group's name
  std::uint32_t group = 0;  // Group: its number (0 = the whole match)
  bool operator==(const TemplatePiece&) const = default;
};

using ReplacementTemplate = std::vector<TemplatePiece>;

// `group_count` counts the whole match (a pattern without groups has 1).
ReplacementTemplate parse_replacement_template(std::string_view text, std::uint32_t group_count,
                                               bool has_named_groups);

// One match as the template sees it.
struct MatchContext {
  std::string_view subject;      // the searched text; the spans index it
  std::span<const Span> groups;  // group 0 is the whole match
  // "$`" inserts subject[before_from, match start), "$'" subject[match end, after_to).
  std::size_t before_from = 0;
  std::size_t after_to = kNoPosition;  // kNoPosition: the subject's end
};

using GroupNames = std::vector<std::pair<std::string, std::uint32_t>>;

// Appends the replacement of one match to `out`.
void expand_replacement_into(std::string& out, const ReplacementTemplate& tmpl, const MatchContext& match,
                             const GroupNames& names);
std::string expand_replacement(const ReplacementTemplate& tmpl, const MatchContext& match, const GroupNames& names);

}  // namespace ombrix::query
