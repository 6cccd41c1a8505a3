/*
 * Turns a glob pattern into a list of tokens and tests paths against it. Compilation reads the
 * pattern once from left to right, keeps the ranges of its classes in one vector that tokens refer
 * to by index, and then looks for token shapes that plain string comparison can answer. Matching
 * uses that comparison when a shape was found, and otherwise a simulation that advances a set of
 * token positions one character at a time. Pattern and path go through the same reader, so a
 * malformed byte gets the same value on both sides.
 */
#include "walk/glob.h"

#include <algorithm>
#include <array>

#include "text/utf8.h"

namespace ombrix::walk {
namespace {

// A byte that starts no UTF-8 sequence reads as a value no code point has, so it can match
// only `?`, a negated class or itself written the same way in the pattern.
constexpr char32_t kRawByte = 0x200000;

// Decodes the character at `i`, which must be below `s.size()`, and moves `i` past it. The lead
// byte gives its low 5, 4 or 3 bits for lengths 2, 3 and 4, and each following byte adds 6: C3 A9
// gives 3, then 3 * 64 + 41 = 233. Four bytes hold at most 21 bits, so no decoded value reaches
// `kRawByte`.
char32_t read_char(std::string_view s, std::size_t& i) {
  auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  auto* end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
  std::size_t len = text::utf8_sequence_length(p, end);
  if (len == 0) {
    ++i;
    return kRawByte + p[0];
  }
  char32_t cp = len == 1 ? p[0] : len == 2 ? (p[0] & 0x1F) : len == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  i += len;
  return cp;
}

std::string shown_char(char32_t c) {
  if (c >= kRawByte) return "\\x" + std::to_string(static_cast<unsigned>(c - kRawByte));
  std::string out;
  text::append_utf8(out, c);
  return out;
}

// The POSIX classes git's wildmatch knows, by their ASCII members.
bool posix_class(std::string_view name, std::vector<Glob::ClassRange>& out) {
  // Appends to the ranges shared by the whole pattern. An unknown name reaches `return false`
  // without adding one, so the caller can read the same text again as plain characters.
  auto add = [&](char32_t lo, char32_t hi) { out.push_back({lo, hi}); };
  if (name == "alpha") { add('a', 'z'); add('A', 'Z'); }
  else if (name == "digit") add('0', '9');
  else if (name == "alnum") { add('a', 'z'); add('A', 'Z'); add('0', '9'); }
  else if (name == "upper") add('A', 'Z');
  else if (name == "lower") add('a', 'z');
  else if (name == "xdigit") { add('0', '9'); add('a', 'f'); add('A', 'F'); }
  else if (name == "space") { add(' ', ' '); add('\t', '\r'); }
  else if (name == "blank") { add(' ', ' '); add('\t', '\t'); }
  else if (name == "punct") { add('!', '/'); add(':', '@'); add('[', '`'); add('{', '~'); }
  else if (name == "graph") add('!', '~');
  else if (name == "print") add(' ', '~');
  else if (name == "cntrl") { add(0, 0x1F); add(0x7F, 0x7F); }
  else return false;
  return true;
}

// `name` is a whole component of `path` with more after it.
bool has_component_then_more(std::string_view path, std::string_view name) {
  // The first hit may lie inside a longer name, so the search goes on: for `b` in "ab/b/c" the hit
  // at 1 has no "/" before it, while the one at 3 counts.
  for (std::size_t at = path.find(name); at != std::string_view::npos; at = path.find(name, at + 1)) {
    bool starts = at == 0 || path[at - 1] == '/';
    std::size_t end = at + name.size();
    if (starts && end < path.size() && path[end] == '/') return true;
  }
  return false;
}

bool is_last_component(std::string_view path, std::string_view name) {
  return path.size() >= name.size() && path.ends_with(name) &&
         (path.size() == name.size() || path[path.size() - name.size() - 1] == '/');
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  Glob g;
  g.pattern_ = std::string(pattern);
  const std::size_t n = pattern.size();
  std::size_t i = 0;
  auto push_char = [&](char32_t c) { g.tokens_.push_back(Token{Op::Char, false, c, 0, 0}); };
  while (i < n) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == n) return make_error("dangling '\\'");
      ++i;
      push_char(read_char(pattern, i));
    } else if (c == '?') {
      g.tokens_.push_back(Token{Op::Any});
      ++i;
    } else if (c == '*') {
      std::size_t j = i;
      while (j < n && pattern[j] == '*') ++j;
      bool at_start = i == 0, after_slash = i > 0 && pattern[i - 1] == '/';
      bool at_end = j == n, before_slash = j < n && pattern[j] == '/';
      // Only two or more stars that fill a whole component may cross "/"; in `a**b` they become
      // one Star.
      if (j - i >= 2 && (at_start || after_slash) && (at_end || before_slash)) {
        if (at_end) {
          g.tokens_.push_back(Token{Op::Rest});
          if (after_slash) {
            g.rest_at_end_ = true;
            g.prefix_len_ = i - 1;
          }
          j = n;
        } else {
          g.tokens_.push_back(Token{Op::StarStar});
          ++j;  // the "/" belongs to the repeated "name/"
        }
      } else {
        g.tokens_.push_back(Token{Op::Star});
      }
      i = j;
    } else if (c == '[') {
      Token t{Op::Class};
      t.first_range = static_cast<std::uint32_t>(g.ranges_.size());
      std::size_t j = i + 1;
      if (j < n && (pattern[j] == '!' || pattern[j] == '^')) {
        t.negated = true;
        ++j;
      }
      bool closed = false, first = true;
      while (j < n) {
        // A "]" in first place, also after "!" or "^", is a member and does not close the class:
        // `[]a]` holds "]" and "a".
        if (pattern[j] == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        if (pattern[j] == '[' && j + 1 < n && pattern[j + 1] == ':') {
          std::size_t close = pattern.find(":]", j + 2);
          if (close != std::string_view::npos &&
              posix_class(pattern.substr(j + 2, close - j - 2), g.ranges_)) {
            j = close + 2;
            continue;
          }
        }
        char32_t lo;
        if (pattern[j] == '\\') {
          if (++j == n) break;
        }
        lo = read_char(pattern, j);
        char32_t hi = lo;
        // A "-" right before "]" stands for itself, so `[a-]` holds "a" and "-".
        if (j + 1 < n && pattern[j] == '-' && pattern[j + 1] != ']') {
          ++j;
          if (pattern[j] == '\\' && ++j == n) break;
          hi = read_char(pattern, j);
          if (hi < lo) return make_error("invalid range; '" + shown_char(lo) + "' > '" + shown_char(hi) + "'");
        }
        g.ranges_.push_back({lo, hi});
      }
      if (!closed) return make_error("unclosed character class; missing ']'");
      t.range_count = static_cast<std::uint32_t>(g.ranges_.size()) - t.first_range;
      g.tokens_.push_back(t);
      i = j;
    } else {
      push_char(read_char(pattern, i));
    }
  }

  // The shapes most ignore files are made of are answered without the automaton.
  auto all_chars = [&](std::size_t from, std::size_t to) {
    // Raw bytes are kept out because the literal text is rebuilt from code points, which they are
    // not; such patterns go to `run`.
    return std::all_of(g.tokens_.begin() + static_cast<std::ptrdiff_t>(from),
                       g.tokens_.begin() + static_cast<std::ptrdiff_t>(to),
                       [](const Token& t) { return t.op == Op::Char && t.ch < kRawByte; });
  };
  auto literal = [&](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t k = from; k < to; ++k) text::append_utf8(s, g.tokens_[k].ch);
    return s;
  };
  const std::size_t t = g.tokens_.size();
  if (t == 1 && g.tokens_[0].op == Op::Rest) {
    g.fast_ = Fast::Everything;
  } else if (all_chars(0, t)) {
    g.fast_ = Fast::Exact;
    g.fast_text_ = literal(0, t);
  } else if (t >= 4 && g.tokens_[0].op == Op::StarStar && g.tokens_[t - 1].op == Op::Rest &&
             g.tokens_[t - 2].op == Op::Char && g.tokens_[t - 2].ch == '/' && all_chars(1, t - 2) &&
             literal(1, t - 2).find('/') == std::string::npos) {
    g.fast_ = Fast::Inside;
    g.fast_text_ = literal(1, t - 2);
  } else if (t >= 2 && g.tokens_[0].op == Op::StarStar && all_chars(1, t) &&
             literal(1, t).find('/') == std::string::npos) {
    g.fast_ = Fast::Named;
    g.fast_text_ = literal(1, t);
  } else if (t >= 1 && g.tokens_[0].op == Op::Star && all_chars(1, t)) {
    g.fast_ = Fast::Suffix;
    g.fast_text_ = literal(1, t);
  } else if (t >= 1 && g.tokens_[t - 1].op == Op::Star && all_chars(0, t - 1)) {
    g.fast_ = Fast::Prefix;
    g.fast_text_ = literal(0, t - 1);
  }
  return g;
}

bool Glob::matches(std::string_view path) const {
  switch (fast_) {
    case Fast::Everything:
      return true;
    case Fast::Exact:
      return path == fast_text_;
    case Fast::Suffix:
      // The first "/" must not lie before the suffix, since the star cannot cross it: for `*.o`,
      // "a/b.o" has its "/" at 1, below 5 - 2 = 3, and fails. Without a "/" `find` gives `npos`,
      // which passes.
      return path.size() >= fast_text_.size() && path.ends_with(fast_text_) &&
             path.find('/') >= path.size() - fast_text_.size();
    case Fast::Prefix:
      return path.starts_with(fast_text_) && path.find('/', fast_text_.size()) == std::string_view::npos;
    case Fast::Inside:
      return has_component_then_more(path, fast_text_);
    case Fast::Named:
      return is_last_component(path, fast_text_);
    case Fast::None:
      break;
  }
  return run(path);
}

bool Glob::matches_folder_itself(std::string_view path) const {
  if (!rest_at_end_) return false;
  if (fast_ == Fast::Inside) return is_last_component(path, fast_text_) || has_component_then_more(path, fast_text_);
  std::string inside(path);
  inside.push_back('/');
  return run(inside);
}

bool Glob::run(std::string_view path) const {
  // A Thompson simulation of the token automaton: state k = "tokens before k are matched".
  // `inside[k]` marks a StarStar at k that is in the middle of one "name/" repetition.
  const std::size_t states = tokens_.size() + 1;
  std::array<std::uint8_t, 256> small{};
  std::vector<std::uint8_t> large;
  std::uint8_t* buf = small.data();
  // Four arrays of `states` bytes fit the stack buffer up to 64 states, that is 63 tokens.
  if (states * 4 > small.size()) {
    large.assign(states * 4, 0);
    buf = large.data();
  }
  std::uint8_t* cur = buf;
  std::uint8_t* cur_in = buf + states;
  std::uint8_t* next = buf + 2 * states;
  std::uint8_t* next_in = buf + 3 * states;

  auto close = [&](std::uint8_t* set) {
    for (std::size_t k = 0; k + 1 < states; ++k) {
      if (!set[k]) continue;
      Op op = tokens_[k].op;
      if (op == Op::Star || op == Op::StarStar || op == Op::Rest) set[k + 1] = 1;
    }
  };
  auto in_class = [&](const Token& t, char32_t c) {
    bool hit = false;
    for (std::uint32_t r = 0; r < t.range_count && !hit; ++r) {
      const ClassRange& cr = ranges_[t.first_range + r];
      hit = c >= cr.lo && c <= cr.hi;
    }
    return hit != t.negated;
  };

  std::fill(cur, cur + 2 * states, 0);
  cur[0] = 1;
  close(cur);
  std::size_t i = 0;
  while (i < path.size()) {
    char32_t c = read_char(path, i);
    // One fill clears both arrays, since `next_in` directly follows `next`; the two swaps below
    // must stay together to keep it so.
    std::fill(next, next + 2 * states, 0);
    bool any = false;
    for (std::size_t k = 0; k + 1 < states; ++k) {
      const Token& t = tokens_[k];
      if (cur_in[k]) {  // only StarStar tokens are ever inside
        if (c == '/') {
          next[k] = 1;
        } else {
          next_in[k] = 1;
        }
        any = true;
      }
      if (!cur[k]) continue;
      switch (t.op) {
        case Op::Char:
          if (c == t.ch) next[k + 1] = 1, any = true;
          break;
        case Op::Any:
          if (c != '/') next[k + 1] = 1, any = true;
          break;
        case Op::Class:
          if (c != '/' && in_class(t, c)) next[k + 1] = 1, any = true;
          break;
        case Op::Star:
          if (c != '/') next[k] = 1, any = true;
          break;
        case Op::StarStar:
          if (c != '/') next_in[k] = 1, any = true;
          break;
        case Op::Rest:
          next[k] = 1, any = true;
          break;
      }
    }
    if (!any) return false;
    close(next);
    std::swap(cur, next);
    std::swap(cur_in, next_in);
  }
  // The last state has no token; being in it when the path ends means that the whole pattern was
  // used up.
  return cur[states - 1] != 0;
}

}  // namespace ombrix::walk
