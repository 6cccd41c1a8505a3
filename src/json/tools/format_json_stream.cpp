#include "json/tools/format_json_stream.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "json/tools/block_masks.h"
#include "json/tools/fast_path.h"
#include "json/tools/line_column.h"
#include "json/tools/output_buffer.h"

namespace ombrix::json {
namespace {

using Kind = JsonFormatMode::Kind;

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kExpectedCommaBracket = "expected `,` or `]`";
constexpr const char* kExpectedCommaBrace = "expected `,` or `}`";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kLeadingZero = "invalid number (leading zero)";
constexpr const char* kFractionDigits = "invalid number (expected digits after '.')";
constexpr const char* kExponentDigits = "invalid number (expected exponent digits)";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidUnicodeEscape = "invalid \\u escape (expected 4 hex digits)";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kCommentsInJson = "comments are not allowed in JSON (they are in JSONC)";
constexpr const char* kUnterminatedComment = "unterminated comment";

constexpr std::size_t kNoLineBreak = std::numeric_limits<std::size_t>::max();
constexpr std::uint64_t kMinPrettyCap = 64ull << 20;

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool is_hex(char c) {
  return is_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
inline char closer_of(char open) { return static_cast<char>(open + 2); }  // '[' -> ']', '{' -> '}'

template <Kind K>
class Formatter {
  static constexpr bool kOutput = K != Kind::Check;
  static constexpr bool kPretty = K == Kind::Pretty;

 public:
  Formatter(std::string_view text, const std::string& unit, bool jsonc)
      : text_(text),
        begin_(text.data()),
        end_(text.data() + text.size()),
        jsonc_(jsonc),
        unit_(unit),
        masks_(begin_, end_) {
    unit_blank_ = true;
    for (char c : unit_) unit_blank_ = unit_blank_ && (c == ' ' || c == '\t');
    unit_fill_ = !unit_.empty() && unit_.find_first_not_of(unit_[0]) == std::string::npos ? unit_[0] : 0;
    std::uint64_t sixteen_n = 0;
    if (kPretty && !__builtin_mul_overflow(static_cast<std::uint64_t>(text.size()), std::uint64_t{16}, &sixteen_n))
      cap_ = sixteen_n > kMinPrettyCap ? sixteen_n : kMinPrettyCap;
  }

  JsonToolResult run() {
    const char* start = begin_;
    if (text_.size() >= 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
        static_cast<unsigned char>(start[1]) == 0xBB && static_cast<unsigned char>(start[2]) == 0xBF)
      start += 3;  // the byte order mark is never copied; positions still count it
    last_token_end_ = start;
    if constexpr (kOutput) out_.reserve(text_.size() + text_.size() / 2);
    if (!parse(start)) return failure();
    JsonToolResult result;
    result.ok = true;
    if constexpr (kOutput) {
      std::size_t n = out_.size();
      if constexpr (kPretty) {
        const char* d = out_.data();
        while (n > 0 && (d[n - 1] == ' ' || d[n - 1] == '\t' || d[n - 1] == '\n')) --n;
        out_.truncate(n);
      }
      result.output = out_.take();
      result.stripped = stripped_;
    }
    return result;
  }

 private:
  // ---- failures

  // Answers null, so that the readers, which answer the next unread byte, can return it.
  [[gnu::cold, gnu::noinline]] const char* fail(const char* message, const char* at) {
    fail_message_ = message;
    fail_at_ = at;
    return nullptr;
  }
  [[gnu::cold, gnu::noinline]] bool cap_exceeded() {
    cap_failed_ = true;
    return false;
  }
  [[gnu::cold, gnu::noinline]] JsonToolResult failure() const {
    if (cap_failed_)
      return JsonToolResult::failure({0, 0,
                                      "the formatted output would exceed " + std::to_string(cap_ >> 20) +
                                          " MB (nesting too deep to pretty-print)"});
    LineColumn at = line_column_of(text_, static_cast<std::uint64_t>(fail_at_ - begin_));
    return JsonToolResult::failure({at.line, at.column, fail_message_});
  }
  bool comment_starts(const char* p) const {
    return end_ - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*');
  }
  // In JSON mode a comment is caught by whatever token was expected where it stands.
  const char* fail_unexpected(const char* message, const char* p) {
    if (!jsonc_ && comment_starts(p)) return fail(kCommentsInJson, p);
    return fail(message, p);
  }

  // ---- output

  [[gnu::always_inline]] void emit(char c) {
    if constexpr (kOutput) {
      out_.put(c);
      if constexpr (kPretty) line_blank_ = false;
    }
  }
  // `s` points into the text.
  [[gnu::always_inline]] void emit(const char* s, std::size_t n) {
    if constexpr (kOutput) {
      if (n <= Output::kWide && static_cast<std::size_t>(end_ - s) >= Output::kWide) out_.put_short(s, n);
      else out_.put(s, n);
      if constexpr (kPretty) line_blank_ = false;
    }
  }
  // Run after every token, bracket, comma, colon and line break that was written.
  bool cap_ok() {
    if constexpr (kPretty) {
      if (out_.size() > cap_) return cap_exceeded();
    }
    return true;
  }
  void token_end(const char* p) {
    if constexpr (kPretty) last_token_end_ = p;
  }
  void trim_blanks() {
    std::size_t n = out_.size();
    while (n > 0) {
      char c = out_.at(n - 1);
      if (c != ' ' && c != '\t') break;
      --n;
    }
    out_.truncate(n);
  }

  // `write_line_break`: a new line at the current depth, never leaving an empty line.
  [[gnu::always_inline]] bool write_line_break() {
    if constexpr (!kPretty) return true;
    std::uint64_t depth = stack_.size();
    bool reuse = last_line_break_ != kNoLineBreak && line_blank_;
    std::uint64_t base;
    if (reuse) {
      base = last_line_break_ + 1;
    } else {
      trim_blanks();
      base = out_.size() + 1;
    }
    // The length is known before anything is written, so a pathological nesting fails
    // without first writing its indentation.
    std::uint64_t indent = 0, total = 0;
    if (__builtin_mul_overflow(depth, static_cast<std::uint64_t>(unit_.size()), &indent) ||
        __builtin_add_overflow(base, indent, &total) || total > cap_)
      return cap_exceeded();
    if (reuse) {
      out_.truncate(base);
    } else {
      last_line_break_ = out_.size();
      out_.put('\n');
    }
    char* w = out_.room(indent);
    if (unit_fill_) {
      std::memset(w, unit_fill_, indent);
    } else {
      for (std::uint64_t i = 0; i < depth; ++i) std::memcpy(w + i * unit_.size(), unit_.data(), unit_.size());
    }
    out_.advance(indent);
    line_blank_ = unit_blank_ || depth == 0;
    return true;
  }

  // `place_comment`: a comment kept in pretty mode, dropped in minify mode.
  bool place_comment(const char* start, const char* end, bool line_comment) {
    if constexpr (K == Kind::Minify) stripped_ = true;
    if constexpr (kPretty) {
      const char* text_end = end;
      while (text_end > start && (text_end[-1] == ' ' || text_end[-1] == '\t')) --text_end;
      std::size_t len = static_cast<std::size_t>(text_end - start);
      bool trails = out_.size() > 0;
      for (const char* q = last_token_end_; trails && q < start; ++q) trails = *q != '\n' && *q != '\r';
      if (trails) {
        if (last_line_break_ != kNoLineBreak && line_blank_) {
          out_.truncate(last_line_break_);
          last_line_break_ = kNoLineBreak;
        }
        trim_blanks();
        out_.put(' ');
        emit(start, len);
        if (line_comment) {
          if (!write_line_break()) return false;
        } else {
          out_.put(' ');
        }
      } else {
        bool at_fresh_line = last_line_break_ != kNoLineBreak && line_blank_;
        if (!at_fresh_line && out_.size() > 0 && !write_line_break()) return false;
        emit(start, len);
        if (!write_line_break()) return false;
      }
    }
    (void)start;
    (void)end;
    (void)line_comment;
    last_token_end_ = end;
    return true;
  }

  // ---- reading

  // `skip_blanks_and_comments`. Answers the next unread byte, or null on failure.
  [[gnu::always_inline]] const char* skip(const char* p) {
    // Most tokens follow no blank at all or a single space.
    if (p < end_ && static_cast<unsigned char>(*p) > ' ' && *p != '/') return p;
    return skip_slow(p);
  }
  const char* skip_slow(const char* p) {
    for (;;) {
      p = masks_.next_nonblank(p);
      if (!jsonc_ || end_ - p < 2 || *p != '/') return p;
      const char* start = p;
      if (p[1] == '*') {
        // The opener's star never closes the comment: "*/" is looked for from its third byte.
        const void* close = end_ - p >= 4 ? memmem(p + 2, static_cast<std::size_t>(end_ - p - 2), "*/", 2) : nullptr;
        if (!close) return fail(kUnterminatedComment, start);
        p = static_cast<const char*>(close) + 2;
        if (!place_comment(start, p, false)) return nullptr;
      } else if (p[1] == '/') {
        p += 2;
        while (p < end_ && *p != '\n' && *p != '\r') ++p;
        if (!place_comment(start, p, true)) return nullptr;
      } else {
        return p;
      }
    }
  }

  // `scan_json_string`, from the opening quotation mark; answers the byte after the closing one.
  [[gnu::always_inline]] const char* string_token(const char* p) {
    const char* s = p;
    const char* q = p + 1;
    for (;;) {
      q = masks_.next_special(q);
      if (q == end_) return fail(kEofString, end_);
      char c = *q;
      if (c == '"') break;
      if (c == '\\') {
        if (end_ - q < 2) return fail(kEofString, end_);
        switch (q[1]) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            q += 2;
            continue;
          case 'u':
            for (int i = 2; i < 6; ++i)
              if (end_ - q <= i || !is_hex(q[i])) return fail(kInvalidUnicodeEscape, q);
            q += 6;
            continue;
          default:
            return fail(kInvalidEscape, q);
        }
      }
      return fail(kControlCharacter, q);
    }
    ++q;
    emit(s, static_cast<std::size_t>(q - s));
    token_end(q);
    return cap_ok() ? q : nullptr;
  }

  [[gnu::always_inline]] const char* number_token(const char* p) {
    const char* s = p;
    if (*p == '-') {
      ++p;
      if (p == end_ || !is_digit(*p)) return fail(kInvalidNumber, p);
    }
    if (*p == '0') {
      ++p;
    } else {
      ++p;
      while (p < end_ && is_digit(*p)) ++p;
    }
    if (p < end_ && *p == '.') {
      ++p;
      if (p == end_ || !is_digit(*p)) return fail(kFractionDigits, p);
      while (p < end_ && is_digit(*p)) ++p;
    }
    if (p < end_ && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_ || !is_digit(*p)) return fail(kExponentDigits, p);
      while (p < end_ && is_digit(*p)) ++p;
    }
    // Only a lone leading zero can be followed by a digit here (01, -00).
    if (p < end_ && is_digit(*p)) return fail(kLeadingZero, p);
    emit(s, static_cast<std::size_t>(p - s));
    token_end(p);
    return cap_ok() ? p : nullptr;
  }

  const char* literal_token(const char* p, const char* word, std::size_t len) {
    if (static_cast<std::size_t>(end_ - p) < len || std::memcmp(p, word, len) != 0) return fail(kExpectedValue, p);
    emit(p, len);
    token_end(p + len);
    return cap_ok() ? p + len : nullptr;
  }

  // The whole document, as a state machine over an explicit bracket stack: the nesting
  // depth is bounded by memory, never by the thread's stack.
  bool parse(const char* p) {
    bool after_comma = false;  // the value expected directly follows a comma
  value:
    if (!(p = skip(p))) return false;
    if (p == end_) return fail(kEofValue, p);
    switch (*p) {
      case '"':
        if (!(p = string_token(p))) return false;
        goto after_value;
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (!(p = number_token(p))) return false;
        goto after_value;
      case 't':
        if (!(p = literal_token(p, "true", 4))) return false;
        goto after_value;
      case 'f':
        if (!(p = literal_token(p, "false", 5))) return false;
        goto after_value;
      case 'n':
        if (!(p = literal_token(p, "null", 4))) return false;
        goto after_value;
      case '{':
      case '[': {
        char open = *p++;
        emit(open);
        token_end(p);
        if (!cap_ok()) return false;
        // Comments between the brackets of an empty container stand at the outer depth.
        if (!(p = skip(p))) return false;
        if (p < end_ && *p == closer_of(open)) {
          emit(*p++);
          token_end(p);
          if (!cap_ok()) return false;
          goto after_value;
        }
        stack_.push_back(open);
        if (!write_line_break()) return false;
        if (open == '{') goto key;
        after_comma = false;
        goto value;
      }
      case '}':
      case ']': {
        if (!after_comma) return fail(kExpectedValue, p);
        if (!jsonc_ || *p != closer_of(stack_.back())) return fail(kTrailingComma, p);
        char close = *p++;
        token_end(p);
        if constexpr (K == Kind::Minify) {
          if (out_.size() > 0 && out_.back() == ',') {
            out_.truncate(out_.size() - 1);
            stripped_ = true;
          }
        }
        stack_.pop_back();
        if (!write_line_break()) return false;
        emit(close);
        if (!cap_ok()) return false;
        goto after_value;
      }
      default:
        return fail_unexpected(kExpectedValue, p);
    }

  key:  // `read_object_key`, after `{` or after a comma inside an object
    if (!(p = skip(p))) return false;
    if (p == end_) return fail(kEofObject, p);
    if (*p == '"') {
      if (!(p = string_token(p))) return false;
      if (!(p = skip(p))) return false;
      if (p == end_) return fail(kEofObject, p);
      if (*p != ':') return fail_unexpected(kExpectedColon, p);
      ++p;
      emit(':');
      if constexpr (kPretty) emit(' ');
      token_end(p);
      if (!cap_ok()) return false;
      after_comma = false;
      goto value;
    }
    if (*p == '}') {
      // Only a comma can stand before it: an empty object was closed with its opener.
      if (!jsonc_) return fail(kTrailingComma, p);
      after_comma = true;
      goto value;
    }
    return fail_unexpected(kKeyMustBeString, p);

  after_value:
    if (stack_.empty()) goto finish;
    if (!(p = skip(p))) return false;
    {
      char open = stack_.back();
      if (p == end_) return fail(open == '{' ? kEofObject : kEofList, p);
      if (*p == ',') {
        emit(*p++);
        token_end(p);
        if (!cap_ok() || !write_line_break()) return false;
        if (open == '{') goto key;
        after_comma = true;
        goto value;
      }
      if (*p == closer_of(open)) {
        char close = *p++;
        token_end(p);
        stack_.pop_back();
        if (!write_line_break()) return false;
        emit(close);
        if (!cap_ok()) return false;
        goto after_value;
      }
      return fail_unexpected(open == '{' ? kExpectedCommaBrace : kExpectedCommaBracket, p);
    }

  finish:
    if (!(p = skip(p))) return false;
    if (p != end_) return fail_unexpected(kTrailingCharacters, p);
    return true;
  }

  std::string_view text_;
  const char* const begin_;
  const char* const end_;
  const bool jsonc_;
  const std::string& unit_;
  scan::BlockMasks masks_;
  bool unit_blank_ = true;
  char unit_fill_ = 0;
  std::uint64_t cap_ = std::numeric_limits<std::uint64_t>::max();
  Output out_;
  std::string stack_;  // one byte per open container: `{` or `[`
  const char* last_token_end_ = nullptr;
  std::size_t last_line_break_ = kNoLineBreak;  // output offset of the last LF written
  bool line_blank_ = false;                     // only indentation follows that LF
  bool stripped_ = false;
  const char* fail_message_ = nullptr;
  const char* fail_at_ = nullptr;
  bool cap_failed_ = false;
};

}  // namespace

JsonToolResult format_json_exact(std::string_view text, const JsonFormatMode& mode, bool jsonc) {
  switch (mode.kind()) {
    case Kind::Check: return Formatter<Kind::Check>(text, mode.indent_unit(), jsonc).run();
    case Kind::Minify: return Formatter<Kind::Minify>(text, mode.indent_unit(), jsonc).run();
    case Kind::Pretty: break;
  }
  return Formatter<Kind::Pretty>(text, mode.indent_unit(), jsonc).run();
}

}  // namespace ombrix::json

namespace ombrix::json {

JsonToolResult format_json_stream(std::string_view text, const JsonFormatMode& mode, bool jsonc) {
  // Valid strict JSON, by far the most common input, takes the vectorised path; everything
  // else (and every error) is read by the exact reader.
  if (auto fast = format_strict_json_fast(text, mode)) return std::move(*fast);
  return format_json_exact(text, mode, jsonc);
}

}  // namespace ombrix::json
