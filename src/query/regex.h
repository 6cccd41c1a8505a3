// One compiled regular expression over bytes (PCRE2, 8-bit, UTF + UCP, JIT), shared
// read-only by every thread of a run, and the per-thread scratch state that matching needs.
//
// Subjects may hold invalid UTF-8: such bytes never match a character class or `.`, but
// never make a search fail either. Matching is bounded: a pattern that backtracks without
// end answers `kBacktrackLimitText` instead of running for hours.
//
// Pure: no global state; a `Regex` is immutable after `compile`, a `MatchScratch` belongs to
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ombrix::text {
class LiteralFinder;
}

namespace ombrix::query {

struct RegexOptions {
  bool caseless = false;
  bool dot_all = false;
  bool multi_line = true;
  // The byte that ends a line for `^`, `$` and `.`: 0x0A, or 0x0D for CR-only text.
  std::uint8_t line_terminator = 0x0A;
  // The most bytes the compiled program may take; a larger one fails to compile with
  // "Compiled regex exceeds size limit of {size_limit} bytes."
  std::size_t size_limit = 64 * 1024 * 1024;
  // Set when the pattern is this text escaped, so that it matches exactly these bytes: a
  // case-sensitive ASCII text is then found with a vectorised substring search instead of
  // the engine (same matches, several times faster on long subjects).
  std::optional<std::string> literal;
};

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// A match's byte range; `start == kNoPosition` for a group that took no part.
struct Span {
  std::size_t start = kNoPosition;
  std::size_t end = kNoPosition;
  bool matched() const { return start != kNoPosition; }
  std::size_t size() const { return end - start; }
};

inline constexpr const char* kBacktrackLimitText =
    "the regular expression backtracks too much to finish (the matching limit was reached); simplify the pattern";

class Regex;
namespace detail {
struct LiteralPath;
}

// Scratch state of one thread: match data, the engine's stack and its limits.
class MatchScratch {
 public:
  explicit MatchScratch(const Regex& regex);
  ~MatchScratch();
  MatchScratch(const MatchScratch&) = delete;
  MatchScratch& operator=(const MatchScratch&) = delete;

  // Group i of the last successful match (0 = the whole match).
  Span group(std::uint32_t i) const;

 private:
  friend class Regex;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  // The last match of the substring search, which does not fill the engine's match data.
  Span literal_match_;
  bool literal_ = false;
};

class Regex {
 public:
  // The engine's error text on failure ("missing closing parenthesis at offset 1").
  static Result<std::shared_ptr<const Regex>> compile(std::string_view pattern, const RegexOptions& options);
  // Whether the pattern compiles, with the same error texts, at the cost of the parse alone.
  static Status check(std::string_view pattern, const RegexOptions& options);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The leftmost match that starts at or after `start` in subject[0, n); lookbehind and
  // `\b` see the bytes before `start`. None when there is none; an error only when the
  // matching limit was reached.
  Result<std::optional<Span>> find(MatchScratch& scratch, const std::uint8_t* subject, std::size_t n,
                                   std::size_t start) const;

  // Capture groups + 1 (the whole match counts).
  std::uint32_t group_count() const { return group_count_; }
  bool has_named_groups() const { return !names_.empty(); }
  // The number of the group called `name`, or none.
  std::optional<std::uint32_t> group_number(std::string_view name) const;
  // Every named group with its number.
  const std::vector<std::pair<std::string, std::uint32_t>>& names() const { return names_; }
  // True when matches are found by the substring search (see RegexOptions::literal).
  bool uses_literal_search() const { return literal_ != nullptr; }
  // The substring search that finds the matches, for a caller that scans in its own way;
  // null when the engine does.
  const text::LiteralFinder* literal_finder() const;

 private:
  friend class MatchScratch;
  struct Code;
  explicit Regex(std::unique_ptr<Code> code);
  std::unique_ptr<Code> code_;
  std::unique_ptr<const detail::LiteralPath> literal_;
  std::uint32_t group_count_ = 1;
  std::vector<std::pair<std::string, std::uint32_t>> names_;
};

// Walks the matches of a regex over one subject by the usual iteration rule: after a match
// the search resumes at its end; an empty match exactly where the previous match ended is
// not reported, and the search then goes on one byte further.
class MatchIterator {
 public:
  // `from`: where the first match can start.
  MatchIterator(const Regex& regex, MatchScratch& scratch, const std::uint8_t* subject, std::size_t n,
                std::size_t from = 0)
      : regex_(regex), scratch_(scratch), subject_(subject), n_(n), pos_(from) {}
  // The next match, none at the end, or the matching-limit error.
  Result<std::optional<Span>> next();

 private:
  const Regex& regex_;
  MatchScratch& scratch_;
  const std::uint8_t* subject_;
  std::size_t n_;
  std::size_t pos_;
  std::size_t last_end_ = kNoPosition;
};

}  // namespace ombrix::query
