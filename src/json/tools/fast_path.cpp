#include "json/tools/fast_path.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "json/tools/output_buffer.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define OMBRIX_JSON_FAST_PATH 1
#endif

namespace ombrix::json {

#if OMBRIX_JSON_FAST_PATH
namespace {

using Kind = JsonFormatMode::Kind;

// Text is indexed a batch at a time, so the positions never take more than a small buffer.
constexpr std::size_t kBatch = 16 * 1024;
constexpr std::uint64_t kMinPrettyCap = 64ull << 20;

// What stage one carries from one 64-byte block to the next.
struct CarryState {
  std::uint64_t in_string = 0;  // all ones when the previous block ended inside a string
  std::uint64_t escaped = 0;    // 1 when its last byte was an escaping backslash
  std::uint64_t token = 0;      // 1 when its last byte was part of a number or literal
};

inline bool is_hex(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// For each set of kept bytes among 8, the shuffle that packs them to the front.
struct PackTable {
  std::uint64_t shuffle[256];
  constexpr PackTable() : shuffle() {
    for (int m = 0; m < 256; ++m) {
      std::uint64_t s = 0;
      int k = 0;
      for (int i = 0; i < 8; ++i)
        if (m & (1 << i)) s |= static_cast<std::uint64_t>(i) << (8 * k++);
      shuffle[m] = s;
    }
  }
};
constexpr PackTable kPack;

// Writes the bytes of the 64 at p whose bit is set in `keep`, packed, at out; answers how
// many. Up to 64 + 8 bytes at out may be written.
[[gnu::target("avx2,popcnt")]] inline std::size_t pack_block(const char* p, std::uint64_t keep, char* out) {
  if (keep == ~std::uint64_t{0}) {
    std::memcpy(out, p, 64);
    return 64;
  }
  char* o = out;
  for (int i = 0; i < 8; ++i) {
    unsigned m = static_cast<unsigned>((keep >> (8 * i)) & 0xFF);
    __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * i));
    __m128i order = _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffle[m]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(chunk, order));
    o += __builtin_popcount(m);
  }
  return static_cast<std::size_t>(o - out);
}

struct HalfMasks {
  std::uint32_t quote, backslash, control, blank, punct;
};

// The byte classes of 32 bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline HalfMasks classify(const char* p) {
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  HalfMasks m;
  m.quote = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('"'))));
  m.backslash = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\\'))));
  __m256i below = _mm256_set1_epi8(0x1F);
  m.control = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(x, below), below)));
  // Blanks and punctuation by the two nibbles of each byte: a byte is in a class when the
  // entries of its low and its high nibble share one of the class's bits.
  //   bit 0: high 0, low 9 A D (tab, LF, CR)   bit 1: high 2, low 0 (space)
  //   bit 2: high 2, low C (,)   bit 3: high 3, low A (:)   bit 4: high 5 or 7, low B or D ([ ] { })
  const __m256i low_table = _mm256_setr_epi8(2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 16, 4, 17, 0, 0,  //
                                             2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 16, 4, 17, 0, 0);
  const __m256i high_table = _mm256_setr_epi8(1, 0, 6, 8, 0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                              1, 0, 6, 8, 0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(low_table, _mm256_and_si256(x, nibble)),
                                 _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
  const __m256i zero = _mm256_setzero_si256();
  m.blank = ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(3)), zero)));
  m.punct = ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(cls, _mm256_set1_epi8(28)), zero)));
  return m;
}

// Stage one over [from, to) of the text (from a multiple of 64): writes the offsets from
// `from` of every quotation mark that opens a string, every bracket, comma and colon
// outside strings, and the first byte of every other run of non-blank bytes outside strings
// (numbers, literals and anything that is neither). Answers false when the block holds
// something only invalid JSON has: a control byte inside a string, an unknown escape, or a
// string still open at the end of the text.
//
// With `packed`, it also writes there the text without the blanks outside strings: the
// minified text of a valid document (room for the batch + 72 bytes), and adds its length.
[[gnu::target("avx2,pclmul,bmi,popcnt")]] bool index_batch(const char* text, std::size_t size, std::size_t from,
                                                           std::size_t to, CarryState& carry_in, std::uint32_t* out,
                                                           std::size_t& count, char* packed = nullptr,
                                                           std::size_t* packed_len = nullptr) {
  const std::uint64_t even_bits = 0x5555555555555555ull;
  std::size_t n = 0;
  CarryState carry = carry_in;  // in registers for the batch; written back at its end
  for (std::size_t b = from; b < to; b += 64) {
    const char* p = text + b;
    alignas(32) char tail[64];
    if (size - b < 64) {
      // Past the end the block reads as blanks: no token, no string byte.
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, p, size - b);
      p = tail;
    }
    HalfMasks lo = classify(p), hi = classify(p + 32);
    std::uint64_t quote = lo.quote | static_cast<std::uint64_t>(hi.quote) << 32;
    std::uint64_t backslash = lo.backslash | static_cast<std::uint64_t>(hi.backslash) << 32;
    std::uint64_t control = lo.control | static_cast<std::uint64_t>(hi.control) << 32;
    std::uint64_t blank = lo.blank | static_cast<std::uint64_t>(hi.blank) << 32;
    std::uint64_t punct = lo.punct | static_cast<std::uint64_t>(hi.punct) << 32;

    // Escaped bytes: the byte after each odd-length run of backslashes.
    std::uint64_t escaped = 0;
    if (backslash | carry.escaped) {
      backslash &= ~carry.escaped;
      std::uint64_t follows_escape = backslash << 1 | carry.escaped;
      std::uint64_t odd_starts = backslash & ~even_bits & ~follows_escape;
      std::uint64_t even_sequences = 0;
      carry.escaped = __builtin_add_overflow(odd_starts, backslash, &even_sequences) ? 1 : 0;
      escaped = (even_bits ^ (even_sequences << 1)) & follows_escape;
      // Every escape must be one JSON knows.
      for (std::uint64_t e = escaped; e; e &= e - 1) {
        int i = __builtin_ctzll(e);
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == 'u') {
          std::size_t at = b + static_cast<std::size_t>(i);
          if (size - at < 5) return false;
          for (int k = 1; k <= 4; ++k)
            if (!is_hex(static_cast<unsigned char>(text[at + k]))) return false;
        } else if (!(c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')) {
          return false;
        }
      }
    }
    quote &= ~escaped;
    // Inside a string: from an opening quotation mark up to, not including, its closing one.
    std::uint64_t in_string = static_cast<std::uint64_t>(_mm_cvtsi128_si64(
                                  _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(quote)),
                                                       _mm_set1_epi8(static_cast<char>(0xFF)), 0))) ^
                              carry.in_string;
    carry.in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
    if (control & in_string) return false;
    std::uint64_t token = ~blank & ~punct & ~quote & ~in_string;
    std::uint64_t token_starts = token & ~(token << 1 | carry.token);
    carry.token = token >> 63;
    // Only opening quotation marks: a string ends at the last byte before the next position
    // that is not a blank.
    std::uint64_t positions = (punct & ~in_string) | (quote & in_string) | token_starts;
    if (packed) {
      std::uint64_t keep = ~blank | in_string;
      if (size - b < 64) keep &= (std::uint64_t{1} << (size - b)) - 1;
      *packed_len += pack_block(p, keep, packed + *packed_len);
    }

    // Written eight at a time: the slots past the count are scratch.
    std::uint32_t base = static_cast<std::uint32_t>(b - from);
    std::uint32_t* o = out + n;
    std::size_t found = static_cast<std::size_t>(__builtin_popcountll(positions));
#define OMBRIX_TAKE(j)                                                  \
  o[j] = base + static_cast<std::uint32_t>(_tzcnt_u64(positions)); \
  positions = _blsr_u64(positions)
    for (std::size_t k = 0; k < found; k += 8, o += 8) {
      OMBRIX_TAKE(0); OMBRIX_TAKE(1); OMBRIX_TAKE(2); OMBRIX_TAKE(3);
      OMBRIX_TAKE(4); OMBRIX_TAKE(5); OMBRIX_TAKE(6); OMBRIX_TAKE(7);
    }
#undef OMBRIX_TAKE
    n += found;
  }
  count = n;
  carry_in = carry;
  if (to >= size && carry.in_string) return false;
  return true;
}

// The bytes that may follow a number or a literal: blanks, punctuation, a quotation mark.
struct BoundaryTable {
  bool after_token[256];
  constexpr BoundaryTable() : after_token() {
    for (unsigned char c : {' ', '\n', '\r', '\t', '[', ']', '{', '}', ',', ':', '"'}) after_token[c] = true;
  }
};
constexpr BoundaryTable kBoundary;

inline bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// With `kEscaped` the output is written as the commands answer it: between the frame's head
// and tail, escaped as the inside of a JSON string, so that no second pass over it is needed.
template <Kind K, bool kEscaped = false>
class FastFormatter {
  static constexpr bool kOutput = K != Kind::Check;
  static constexpr bool kPretty = K == Kind::Pretty;
  // Plain minified output is the text without its blanks outside strings, which stage one
  // packs as it goes; the walk then only checks.
  static constexpr bool kPacked = K == Kind::Minify && !kEscaped;
  static constexpr bool kEmit = kOutput && !kPacked;
  static constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
  static_assert(!kEscaped || kOutput);

 public:
  // `whole_size` is the length of the input with its byte order mark, which the cap counts.
  FastFormatter(std::string_view text, std::size_t whole_size, const std::string& unit, const AnswerFrame& frame)
      : frame_(frame),
        t_(text.data()), size_(text.size()), positions_(new std::uint32_t[std::min(kBatch, text.size()) + 64]) {
    // The unit as it is written: tabs and other control bytes escaped.
    for (char c : unit) {
      if (kEscaped && c == '\t') unit_out_ += "\\t";
      else if (kEscaped && (c == '\n' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)) escapable_unit_ = true;
      else unit_out_ += c;
    }
    unit_plain_ = unit.size();
    for (std::size_t i = 0; i < sizeof pad_; ++i) pad_[i] = unit_out_.empty() ? ' ' : unit_out_[i % unit_out_.size()];
    std::uint64_t sixteen_n = 0;
    if (kPretty && !__builtin_mul_overflow(static_cast<std::uint64_t>(whole_size), std::uint64_t{16}, &sixteen_n))
      cap_ = sixteen_n > kMinPrettyCap ? sixteen_n : kMinPrettyCap;
    if constexpr (kOutput) out_.reserve(whole_size + whole_size / 2 + frame_.head.size() + frame_.tail.size());
    if constexpr (kEscaped) {
      out_.put(frame_.head.data(), frame_.head.size());
      escapes_ = frame_.head.size();
    }
  }

  std::optional<JsonToolResult> run() {
    if (escapable_unit_ || !walk()) return std::nullopt;
    JsonToolResult result;
    result.ok = true;
    if constexpr (kOutput) {
      if (plain_size() > cap_) return std::nullopt;
      if constexpr (kEscaped) out_.put(frame_.tail.data(), frame_.tail.size());
      result.output = out_.take();
    }
    return result;
  }

 private:
  // The closing quotation mark of the string whose next position is `after`: only blanks
  // stand between them.
  std::size_t string_close(std::size_t after) const {
    std::size_t j = (after == kEnd ? size_ : after) - 1;
    while (t_[j] == ' ' || t_[j] == '\n' || t_[j] == '\r' || t_[j] == '\t') --j;
    return j;
  }

  // The positions of the next batch that has any; an empty span at the end of the text or
  // when stage one gave up.
  struct Batch {
    const std::uint32_t* cur;
    const std::uint32_t* last;
    std::size_t from;
  };
  [[gnu::noinline]] Batch refill() {
    while (!failed_ && next_from_ < size_) {
      std::size_t from = next_from_;
      std::size_t to = from + kBatch;
      if (to > size_) to = size_;
      next_from_ = to;
      std::size_t count = 0;
      bool ok;
      if constexpr (kPacked) {
        std::size_t packed = 0;
        ok = index_batch(t_, size_, from, to, carry_, positions_.get(), count, out_.room(to - from + 72), &packed);
        out_.advance(packed);
      } else {
        ok = index_batch(t_, size_, from, to, carry_, positions_.get(), count);
      }
      if (!ok) {
        failed_ = true;
        break;
      }
      if (count) return {positions_.get(), positions_.get() + count, from};
    }
    return {nullptr, nullptr, 0};
  }

  // The output's length as text, before escaping.
  std::uint64_t plain_size() const {
    if constexpr (kEscaped) return out_.size() - escapes_;
    else return out_.size();
  }

  void emit(char c) {
    if constexpr (kEmit) out_.put(c);
  }
  // A string token from its opening to its closing quotation mark.
  [[gnu::always_inline]] void emit_string(std::size_t open, std::size_t close) {
    if constexpr (!kEmit) {
      (void)open;
      (void)close;
    } else if constexpr (kEscaped) {
      // Inside a valid string a quotation mark only stands escaped, so without a backslash
      // only the two delimiters need one.
      std::size_t body = close - open - 1;
      const char* b = t_ + open + 1;
      bool plain = body <= Output::kWide && size_ - (open + 1) >= Output::kWide ? !has_backslash_wide(b, body)
                                                                                   : !std::memchr(b, '\\', body);
      if (plain) {
        char* w = out_.room(body + 4 + Output::kWide);
        *w++ = '\\';
        *w++ = '"';
        if (body <= Output::kWide && size_ - (open + 1) >= Output::kWide) std::memcpy(w, b, Output::kWide);
        else std::memcpy(w, b, body);
        w += body;
        *w++ = '\\';
        *w++ = '"';
        out_.advance(static_cast<std::size_t>(w - out_.cursor()));
        escapes_ += 2;
        return;
      }
      out_.put("\\\"", 2);
      escapes_ += 2;  // both delimiters
      // A piece at a time, so that the room asked for stays small however long the string.
      for (std::size_t from = 0; from < body;) {
        std::size_t piece = std::min<std::size_t>(body - from, 1 << 16);
        char* w = out_.room(piece * 2);
        for (std::size_t k = from; k < from + piece; ++k) {
          char c = b[k];
          if (c == '\\' || c == '"') {
            *w++ = '\\';
            ++escapes_;
          }
          *w++ = c;
        }
        out_.advance(static_cast<std::size_t>(w - out_.cursor()));
        from += piece;
      }
      out_.put("\\\"", 2);
    } else {
      emit_text(open, close - open + 1);
    }
  }
  static bool has_backslash_wide(const char* p, std::size_t n) {
    // `n` <= 32 and 32 bytes are readable at p.
    const __m128i backslash = _mm_set1_epi8('\\');
    std::uint32_t lo = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), backslash)));
    std::uint32_t hi = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), backslash)));
    std::uint64_t found = lo | static_cast<std::uint64_t>(hi) << 16;
    return (found & ((std::uint64_t{1} << n) - 1)) != 0;
  }
  [[gnu::always_inline]] void emit_text(std::size_t at, std::size_t n) {
    if constexpr (kEmit) {
      if (n <= Output::kWide && size_ - at >= Output::kWide) out_.put_short(t_ + at, n);
      else out_.put(t_ + at, n);
    }
  }
  bool line_break() {
    if constexpr (kPretty) {
      std::uint64_t depth = depth_;
      std::uint64_t plain_indent = plain_indent_, indent = indent_;
      // Saturated lengths are past any cap.
      if (plain_indent > cap_ || plain_size() + 1 + plain_indent > cap_) return false;
      constexpr std::size_t kBreak = kEscaped ? 2 : 1;
      char* w = out_.room(indent + kBreak + sizeof pad_);
      if constexpr (kEscaped) {
        *w++ = '\\';
        *w++ = 'n';
        escapes_ += 1 + (indent - plain_indent);
      } else {
        *w++ = '\n';
      }
      if (indent <= sizeof pad_) {
        std::memcpy(w, pad_, sizeof pad_);  // one fixed-size move; the bytes past the indent are scratch
      } else {
        for (std::uint64_t i = 0; i < depth; ++i) std::memcpy(w + i * unit_out_.size(), unit_out_.data(), unit_out_.size());
      }
      out_.advance(indent + kBreak);
    }
    return true;
  }
  void push(char open) {
    if (depth_ == stack_.size()) stack_.push_back(open);
    else stack_[depth_] = open;
    ++depth_;
    if constexpr (kPretty) {
      if (!saturated_ && (__builtin_add_overflow(plain_indent_, unit_plain_, &plain_indent_) ||
                          __builtin_add_overflow(indent_, unit_out_.size(), &indent_)))
        saturated_ = true;
      if (saturated_) plain_indent_ = indent_ = std::numeric_limits<std::uint64_t>::max();
    }
  }
  void pop() {
    --depth_;
    if constexpr (kPretty) {
      if (!saturated_) {
        plain_indent_ -= unit_plain_;
        indent_ -= unit_out_.size();
      } else {
        // Exact again once the depth is back where the lengths fit.
        saturated_ = __builtin_mul_overflow(std::uint64_t{depth_}, std::uint64_t{unit_plain_}, &plain_indent_) ||
                     __builtin_mul_overflow(std::uint64_t{depth_}, std::uint64_t{unit_out_.size()}, &indent_);
        if (saturated_) plain_indent_ = indent_ = std::numeric_limits<std::uint64_t>::max();
      }
    }
  }

  // Past a run of digits, 8 bytes at a time while 8 are readable.
  static const unsigned char* skip_digits(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      // The high bit of each byte is set where the byte is below '0' or above '9'.
      std::uint64_t other = ((v - 0x3030303030303030ull) | (v + 0x4646464646464646ull) | v) & 0x8080808080808080ull;
      if (other) return p + (__builtin_ctzll(other) >> 3);
      p += 8;
    }
    while (p < end && is_digit(*p)) ++p;
    return p;
  }

  // The end of the number at `at`, or kEnd when it breaks the grammar.
  std::size_t number_end(std::size_t at) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t_) + at;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(t_) + size_;
    if (*p == '-') {
      ++p;
      if (p == end || !is_digit(*p)) return kEnd;
    }
    if (*p == '0') {
      ++p;
    } else {
      p = skip_digits(p, end);
    }
    if (p < end && *p == '.') {
      ++p;
      if (p == end || !is_digit(*p)) return kEnd;
      p = skip_digits(p, end);
    }
    if (p < end && (*p | 0x20) == 'e') {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (p == end || !is_digit(*p)) return kEnd;
      p = skip_digits(p, end);
    }
    return static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(t_));
  }
  bool ends_token(std::size_t e) const {
    return e == size_ || kBoundary.after_token[static_cast<unsigned char>(t_[e])];
  }
  bool literal(std::size_t at, const char* word, std::size_t len) {
    if (size_ - at < len || std::memcmp(t_ + at, word, len) != 0 || !ends_token(at + len)) return false;
    emit_text(at, len);
    return true;
  }

  bool walk() {
    // The cursor lives in locals, which the output's byte stores cannot alias.
    const std::uint32_t* cur = nullptr;
    const std::uint32_t* last = nullptr;
    std::size_t from = 0;
    // The next token position, or kEnd when there is none (or stage one gave up).
    auto next = [&]() -> std::size_t {
      if (cur == last) {
        Batch b = refill();
        cur = b.cur;
        last = b.last;
        from = b.from;
        if (cur == last) return kEnd;
      }
      return from + *cur++;
    };
    // Puts back the position that `next` just answered.
    auto unread = [&]() { --cur; };
    std::size_t i;
  value:
    i = next();
    if (i == kEnd) return false;
    switch (t_[i]) {
      case '"': {
        if constexpr (kEmit) {
          std::size_t after = next();  // nothing inside a string is a position
          if (after != kEnd) unread();
          emit_string(i, string_close(after));
        }
        goto after_value;
      }
      case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
        std::size_t e = number_end(i);
        if (e == kEnd || !ends_token(e)) return false;
        emit_text(i, e - i);
        goto after_value;
      }
      case 't':
        if (!literal(i, "true", 4)) return false;
        goto after_value;
      case 'f':
        if (!literal(i, "false", 5)) return false;
        goto after_value;
      case 'n':
        if (!literal(i, "null", 4)) return false;
        goto after_value;
      case '[':
      case '{': {
        char open = t_[i];
        char close = static_cast<char>(open + 2);
        emit(open);
        std::size_t j = next();
        if (j == kEnd) return false;
        if (t_[j] == close) {
          emit(close);
          goto after_value;
        }
        unread();
        push(open);
        if (!line_break()) return false;
        if (open == '{') goto key;
        goto value;
      }
      default:
        return false;
    }

  key:
    i = next();
    if (i == kEnd || t_[i] != '"') return false;
    {
      std::size_t colon = next();
      if (colon == kEnd || t_[colon] != ':') return false;
      if constexpr (kEmit) emit_string(i, string_close(colon));
    }
    emit(':');
    if constexpr (kPretty) emit(' ');
    goto value;

  after_value:
    if (depth_ == 0) {
      // Nothing may follow the top-level value, and stage one must have seen the whole text.
      return next() == kEnd && !failed_;
    }
    i = next();
    if (i == kEnd) return false;
    {
      char open = stack_[depth_ - 1];
      char c = t_[i];
      if (c == ',') {
        emit(',');
        if (!line_break()) return false;
        if (open == '{') goto key;
        goto value;
      }
      if (c != static_cast<char>(open + 2)) return false;
      pop();
      if (!line_break()) return false;
      emit(c);
      goto after_value;
    }
  }

  AnswerFrame frame_;  // its text outlives the formatter
  const char* t_;
  std::size_t size_;
  std::string unit_out_;
  std::size_t unit_plain_ = 0;
  bool escapable_unit_ = false;  // a unit the escaped writer does not take (left to the exact path)
  std::uint64_t escapes_ = 0;    // bytes the escaping added, and the frame's head
  char pad_[64];
  std::uint64_t cap_ = std::numeric_limits<std::uint64_t>::max();
  Output out_;
  std::string stack_;
  std::size_t depth_ = 0;
  std::uint64_t plain_indent_ = 0;  // depth x the unit's length, as text and as written
  std::uint64_t indent_ = 0;
  bool saturated_ = false;  // the lengths passed 64 bits: only the cap failure can follow
  std::unique_ptr<std::uint32_t[]> positions_;
  std::size_t next_from_ = 0;
  CarryState carry_;
  bool failed_ = false;
};

template <Kind K, bool kEscaped = false>
std::optional<JsonToolResult> run_fast(std::string_view text, const std::string& unit, const AnswerFrame& frame = {}) {
  std::size_t whole = text.size();
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  return FastFormatter<K, kEscaped>(text, whole, unit, frame).run();
}

}  // namespace

bool fast_path_available() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                                __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  return available;
}

std::optional<JsonToolResult> format_strict_json_fast(std::string_view text, const JsonFormatMode& mode) {
  if (!fast_path_available()) return std::nullopt;
  switch (mode.kind()) {
    case Kind::Check: return run_fast<Kind::Check>(text, mode.indent_unit());
    case Kind::Minify: return run_fast<Kind::Minify>(text, mode.indent_unit());
    case Kind::Pretty: break;
  }
  return run_fast<Kind::Pretty>(text, mode.indent_unit());
}

std::optional<std::string> format_strict_json_answer(std::string_view text, const JsonFormatMode& mode,
                                                     const AnswerFrame& frame) {
  if (!fast_path_available() || mode.kind() == Kind::Check) return std::nullopt;
  std::optional<JsonToolResult> r = mode.kind() == Kind::Minify
                                        ? run_fast<Kind::Minify, true>(text, mode.indent_unit(), frame)
                                        : run_fast<Kind::Pretty, true>(text, mode.indent_unit(), frame);
  if (!r) return std::nullopt;
  return std::move(*r->output);
}

#else

bool fast_path_available() { return false; }
std::optional<std::string> format_strict_json_answer(std::string_view, const JsonFormatMode&, const AnswerFrame&) {
  return std::nullopt;
}
std::optional<JsonToolResult> format_strict_json_fast(std::string_view, const JsonFormatMode&) { return std::nullopt; }

#endif

}  // namespace ombrix::json
