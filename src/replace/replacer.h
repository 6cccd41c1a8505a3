// Replacing every match of a query in one decoded text: the compiled matcher, the parsed
// replacement template and Preserve Case, with the matches the user left out kept as they
// are. Built once per Replace in Files and shared by all of its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "query/regex.h"
#include "query/replace_template.h"
#include "search/matcher.h"

namespace ombrix::replace {

// A match the user left out: 1-based line (LF-counted) and the 0-based column of its start
// in UTF-16 code units.
using SkipPair = std::pair<std::uint64_t, std::uint64_t>;
using SkipSet = std::set<SkipPair>;

inline constexpr const char* kTooComplexText = "pattern too complex for this file; file left unchanged";
inline constexpr const char* kResultTooLargeText = "result too large; file left unchanged";

// The most a new text may hold for an input of `input_size` bytes: "$`" and "$'" copy the
// whole text at every match, which would otherwise grow it with the square of the matches.
std::size_t result_limit(std::size_t input_size);

struct Replaced {
  std::string text;
  std::uint64_t count = 0;
};

class Replacer {
 public:
  // The engine's error made one line when the pattern does not compile.
  static Result<Replacer> create(const search::SearchQuery& query, std::string replacement);

  // The new text and the number of replacements, or kTooComplexText / kResultTooLargeText.
  Result<Replaced> apply(std::string_view text, const SkipSet& skip) const;

 private:
  Replacer() = default;
  std::shared_ptr<const query::Regex> regex_;
  bool is_regex_ = false;
  bool preserve_case_ = false;
  std::string replacement_;
  query::ReplacementTemplate template_;
};

}  // namespace ombrix::replace
