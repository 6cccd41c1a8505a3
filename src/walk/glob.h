// Git's glob syntax (gitignore(5), wildmatch with path semantics) compiled once and matched
// against "/"-separated relative paths many times.
//
// `*` and `?` and character classes never match "/"; a leading "**/", a trailing "/**" and an
// inner "/**/" span folders; any other "**" is a plain `*`. `?` and classes take one UTF-8
// character (a byte that is not UTF-8 counts as one). Matching is case-sensitive, runs in
// time linear in the path for a given pattern (no backtracking blow-up on hostile patterns)
// and keeps no state: a `Glob` may be shared by threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::walk {

class Glob {
 public:
  // The description of the fault for a malformed pattern ("unclosed character class; missing ']'").
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view path) const;
  // True for a pattern that only ends in "/**": it also matches the folder it names ("a/**"
  // then matches "a"), which lets a walker prune a folder whose whole content it excludes.
  bool matches_folder_itself(std::string_view path) const;
  const std::string& pattern() const { return pattern_; }

  struct ClassRange {
    char32_t lo, hi;
  };
  enum class Op : std::uint8_t {
    Char,        // one code point equal to `ch`
    Any,         // `?`
    Class,       // `[...]`
    Star,        // `*` within one component
    StarStar,    // leading "**/" or inner "/**/" minus its first "/": zero or more "name/"
    Rest,        // trailing "/**" minus its "/": anything, also "/"
  };
  struct Token {
    Op op = Op::Char;
    bool negated = false;
    char32_t ch = 0;
    std::uint32_t first_range = 0, range_count = 0;
  };

 private:
  // Inside: "**/X/**"; Named: "**/X" (X without "/" or wildcards).
  enum class Fast : std::uint8_t { None, Exact, Suffix, Prefix, Everything, Inside, Named };
  bool run(std::string_view path) const;

  std::string pattern_;
  std::vector<Token> tokens_;
  std::vector<ClassRange> ranges_;
  Fast fast_ = Fast::None;
  std::string fast_text_;
  bool rest_at_end_ = false;  // pattern ended in "/**"
  std::size_t prefix_len_ = 0;  // bytes of the pattern before "/**", for matches_folder_itself
};

}  // namespace ombrix::walk
