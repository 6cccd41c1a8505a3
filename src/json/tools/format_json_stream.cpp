#include "json/tools/format_json_stream.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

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

// A text read a window at a time (check mode over a file): the window slides forward when
// the reader reaches its end, keeping only the bytes from the reading position on.
class Window {
 public:
  Window(const TextReader& reader, std::size_t size) : reader_(reader), size_(size), buf_(new char[size]) {}

  // Fills the window from offset 0.
  void start(const char*& begin, const char*& end) {
    std::size_t got = fill(0);
    begin = buf_.get();
    end = begin + got;
  }
  // Keeps [keep, end), reads what follows; false when nothing more arrived.
  bool slide(const char*& keep, const char*& begin, const char*& end, std::uint64_t& base) {
    if (next_ >= reader_.length || shrank_) return false;
    std::size_t kept = static_cast<std::size_t>(end - keep);
    base += static_cast<std::uint64_t>(keep - begin);
    std::memmove(buf_.get(), keep, kept);
    std::size_t got = fill(kept);
    begin = buf_.get();
    end = begin + kept + got;
    keep = begin;
    return got > 0;
  }
  bool shrank() const { return shrank_; }

 private:
  std::size_t fill(std::size_t at) {
    std::uint64_t left = reader_.length - next_;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size_ - at));
    std::size_t got = want ? reader_.read(next_, buf_.get() + at, want) : 0;
    if (got < want) shrank_ = true;  // the file ended before its length: it shrank
    next_ += got;
    return got;
  }

  const TextReader& reader_;
  std::size_t size_;
  std::unique_ptr<char[]> buf_;
  std::uint64_t next_ = 0;
  bool shrank_ = false;
};

template <Kind K, bool kStreaming = false>
class Formatter {
  static constexpr bool kOutput = K != Kind::Check;
  static constexpr bool kPretty = K == Kind::Pretty;
  static_assert(!kStreaming || !kOutput, "only checking reads a text a window at a time");

 public:
  Formatter(std::string_view text, const std::string& unit, bool jsonc)
      : text_(text),
        begin_(text.data()),
        end_(text.data() + text.size()),
        jsonc_(jsonc),
        unit_(unit),
        masks_(begin_, end_) {
    init();
  }
  Formatter(Window& window, const TextReader& reader, const std::string& unit, bool jsonc)
      : jsonc_(jsonc), unit_(unit), masks_(nullptr, nullptr), window_(&window), reader_(&reader) {
    window.start(begin_, end_);
    masks_ = scan::BlockMasks(begin_, end_);
    length_ = reader.length;
    init();
  }

 private:
  void init() {
    unit_blank_ = true;
    for (char c : unit_) unit_blank_ = unit_blank_ && (c == ' ' || c == '\t');
    unit_fill_ = !unit_.empty() && unit_.find_first_not_of(unit_[0]) == std::string::npos ? unit_[0] : 0;
    if constexpr (!kStreaming) length_ = text_.size();
    std::uint64_t sixteen_n = 0;
    if (kPretty && !__builtin_mul_overflow(length_, std::uint64_t{16}, &sixteen_n))
      cap_ = sixteen_n > kMinPrettyCap ? sixteen_n : kMinPrettyCap;
  }

 public:
  JsonToolResult run() {
    const char* start = begin_;
    if (end_ - begin_ >= 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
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
    return fail_at_offset(message, base_ + static_cast<std::uint64_t>(at - begin_));
  }
  [[gnu::cold, gnu::noinline]] const char* fail_at_offset(const char* message, std::uint64_t offset) {
    fail_message_ = message;
    fail_offset_ = offset;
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
    LineColumn at;
    if constexpr (kStreaming) at = line_column_in(*reader_, fail_offset_);
    else at = line_column_of(text_, fail_offset_);
    return JsonToolResult::failure({at.line, at.column, fail_message_});
  }
  bool comment_starts(const char* p) const {
    return end_ - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*');
  }
  // In JSON mode a comment is caught by whatever token was expected where it stands.
  const char* fail_unexpected(const char* message, const char* p) {
    want(p, 2);
    if (!jsonc_ && comment_starts(p)) return fail(kCommentsInJson, p);
    return fail(message, p);
  }

  // ---- the window

  // Reads on when the window ends before the text does; p is kept and moved with the bytes.
  // Answers false at the end of the text.
  bool more(const char*& p) {
    if constexpr (kStreaming) {
      if (!window_->slide(p, begin_, end_, base_)) return false;
      masks_ = scan::BlockMasks(begin_, end_);
      return true;
    } else {
      (void)p;
      return false;
    }
  }
  // Makes n bytes from p readable where the text has them.
  void want(const char*& p, std::ptrdiff_t n) {
    if constexpr (kStreaming) {
      while (end_ - p < n && more(p)) {
      }
    } else {
      (void)p;
      (void)n;
    }
  }
  // True only at the true end of the text.
  bool at_end(const char*& p) { return p == end_ && !more(p); }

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
  bool place_comment([[maybe_unused]] const char* start, const char* end, [[maybe_unused]] bool line_comment) {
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
      if (p == end_ && more(p)) continue;
      if (!jsonc_ || p == end_ || *p != '/') return p;
      want(p, 4);
      if (end_ - p < 2) return p;
      const char* start = p;
      std::uint64_t start_offset = base_ + static_cast<std::uint64_t>(p - begin_);
      if (p[1] == '*') {
        // The opener's star never closes the comment: "*/" is looked for from its third byte.
        if (end_ - p < 4) return fail(kUnterminatedComment, start);
        const char* from = p + 2;
        const void* close;
        while (!(close = memmem(from, static_cast<std::size_t>(end_ - from), "*/", 2))) {
          // The last byte may be the star of the closer.
          const char* keep = end_ - from >= 1 ? end_ - 1 : from;
          if (!more(keep)) return fail_at_offset(kUnterminatedComment, start_offset);
          from = keep;
        }
        p = static_cast<const char*>(close) + 2;
        if constexpr (kStreaming) start = p;  // the start may have left the window; checking places nothing
        if (!place_comment(start, p, false)) return nullptr;
      } else if (p[1] == '/') {
        p += 2;
        for (;;) {
          while (p < end_ && *p != '\n' && *p != '\r') ++p;
          if (p == end_ && more(p)) continue;
          break;
        }
        if constexpr (kStreaming) start = p;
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
      if (q == end_) {
        if (more(q)) continue;
        return fail(kEofString, end_);
      }
      char c = *q;
      if (c == '"') break;
      if (c == '\\') {
        want(q, 6);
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
      if (at_end(p) || !is_digit(*p)) return fail(kInvalidNumber, p);
    }
    if (*p == '0') {
      ++p;
    } else {
      ++p;
      while (!at_end(p) && is_digit(*p)) ++p;
    }
    if (!at_end(p) && *p == '.') {
      ++p;
      if (at_end(p) || !is_digit(*p)) return fail(kFractionDigits, p);
      while (!at_end(p) && is_digit(*p)) ++p;
    }
    if (!at_end(p) && (*p == 'e' || *p == 'E')) {
      ++p;
      if (!at_end(p) && (*p == '+' || *p == '-')) ++p;
      if (at_end(p) || !is_digit(*p)) return fail(kExponentDigits, p);
      while (!at_end(p) && is_digit(*p)) ++p;
    }
    // Only a lone leading zero can be followed by a digit here (01, -00).
    if (!at_end(p) && is_digit(*p)) return fail(kLeadingZero, p);
    emit(s, static_cast<std::size_t>(p - s));
    token_end(p);
    return cap_ok() ? p : nullptr;
  }

  const char* literal_token(const char* p, const char* word, std::size_t len) {
    want(p, static_cast<std::ptrdiff_t>(len));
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
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t base_ = 0;    // the text offset of begin_
  std::uint64_t length_ = 0;  // the whole text's length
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
  Window* window_ = nullptr;
  const TextReader* reader_ = nullptr;
  const char* fail_message_ = nullptr;
  std::uint64_t fail_offset_ = 0;
  bool cap_failed_ = false;
};

}  // namespace

Result<JsonToolResult> check_json_text(const TextReader& reader, bool jsonc, std::size_t window_size) {
  Window window(reader, window_size < 64 ? 64 : window_size);
  static const std::string no_unit;
  JsonToolResult result = Formatter<Kind::Check, true>(window, reader, no_unit, jsonc).run();
  if (window.shrank()) return make_error(kTextChangedMessage);
  return result;
}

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
