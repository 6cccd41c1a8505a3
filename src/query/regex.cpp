/*
 * Wraps PCRE2 behind an immutable `Regex` and a separate `MatchScratch` that holds everything a
 * search writes to. `Regex::compile` builds the engine program and, for suitable literals, a
 * substring finder too; `find` then takes one of these two routes, and `MatchIterator` calls it
 * repeatedly. A scratch must be used with the regex it was built from, because its group slots and
 * its literal flag are taken from that regex.
 */
#include "query/regex.h"

// Must come before the include: it makes the unsuffixed `pcre2_` names stand for the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <new>

#include "text/literal_search.h"

namespace ombrix::query {
namespace {

// Bounds of one search call. The JIT counts only genuine backtracking against the match
// limit: ordinary patterns over megabytes use a handful, a runaway pattern such as (a+)+$
// on a line of thirty a's needs hundreds of millions, so this ends it in well under a second.
constexpr std::uint32_t kMatchLimit = 50'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;   // the interpreter's recursion, when JIT is not available
// PCRE2 takes this limit in kibibytes, so the value is 256 MiB; the JIT stack sizes below are in
// bytes.
constexpr PCRE2_SIZE kHeapLimitKiB = 256 * 1024;   // the interpreter's backtracking memory
constexpr PCRE2_SIZE kJitStackFirst = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 16 * 1024 * 1024;

std::string engine_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  // A negative result means that the library has no text for the code or that it did not fit the
  // buffer, so the number is reported instead.
  if (n < 0) return "regular expression error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

namespace detail {
struct LiteralPath {
  text::LiteralFinder finder;
};
}  // namespace detail

struct Regex::Code {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Code() {
    if (code) pcre2_code_free(code);
  }
};

// Owns the three engine objects. The null checks let it clean up a half-built set, so nothing
// leaks when the `MatchScratch` constructor throws after creating only some of them.
struct MatchScratch::Impl {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  ~Impl() {
    if (data) pcre2_match_data_free(data);
    if (context) pcre2_match_context_free(context);
    if (stack) pcre2_jit_stack_free(stack);
  }
};

MatchScratch::MatchScratch(const Regex& regex) : impl_(std::make_unique<Impl>()), literal_(regex.literal_ != nullptr) {
  // Sized from the pattern, so there is an offset pair for the whole match and for each of its
  // capture groups.
  impl_->data = pcre2_match_data_create_from_pattern(regex.code_->code, nullptr);
  impl_->context = pcre2_match_context_create(nullptr);
  if (!impl_->data || !impl_->context) throw std::bad_alloc();
  pcre2_set_match_limit(impl_->context, kMatchLimit);
  pcre2_set_depth_limit(impl_->context, kDepthLimit);
  pcre2_set_heap_limit(impl_->context, kHeapLimitKiB);
  if (regex.code_->jit) {
    impl_->stack = pcre2_jit_stack_create(kJitStackFirst, kJitStackMax, nullptr);
    // With a null callback, PCRE2 takes the last argument as the stack itself. If the stack could
    // not be created, JIT matching still runs on its small default stack.
    if (impl_->stack) pcre2_jit_stack_assign(impl_->context, nullptr, impl_->stack);
  }
}

// Defaulted here and not in the header because `unique_ptr` needs the complete `Impl` to delete
// it.
MatchScratch::~MatchScratch() = default;

Span MatchScratch::group(std::uint32_t i) const {
  if (literal_) return i == 0 ? literal_match_ : Span{};
  // A group number beyond the pattern's groups gives an unmatched span, not an error.
  if (i >= pcre2_get_ovector_count(impl_->data)) return {};
  // Offsets are stored in pairs, group i at 2i and 2i + 1. For `(a)|(b)` on "b", group 1 is unset
  // and group 2 is 0 to 1.
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  if (ov[2 * i] == PCRE2_UNSET) return {};
  return Span{static_cast<std::size_t>(ov[2 * i]), static_cast<std::size_t>(ov[2 * i + 1])};
}

Regex::Regex(std::unique_ptr<Code> code) : code_(std::move(code)) {}

namespace {
// The substring search gives the engine's answer only where bytes and characters agree and
// no option changes what a byte matches: ASCII text, matched case-sensitively.
bool literal_search_fits(const RegexOptions& options) {
  if (!options.literal || options.literal->empty() || options.caseless) return false;
  for (char c : *options.literal)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace
Regex::~Regex() = default;

namespace {

std::string size_limit_text(const RegexOptions& options) {
  return "Compiled regex exceeds size limit of " + std::to_string(options.size_limit) + " bytes.";
}

// The compiled program, or the fault's text ("missing closing parenthesis at offset 1").
Result<pcre2_code*> compile_code(std::string_view pattern, const RegexOptions& options) {
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) throw std::bad_alloc();
  // Any terminator other than 0x0D selects LF. With LF, `.` matches a CR; with CR, it matches an
  // LF.
  pcre2_set_newline(cc, options.line_terminator == 0x0D ? PCRE2_NEWLINE_CR : PCRE2_NEWLINE_LF);
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.dot_all) flags |= PCRE2_DOTALL;
  if (options.multi_line) flags |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error,
                                   &offset, cc);
  // The compiled code does not refer to the context afterwards, so it can be freed before the
  // result is examined.
  pcre2_compile_context_free(cc);
  if (!code) {
    // The library's own size refusal gets the same text as the limit tested below, so callers see
    // one message for both.
    if (error == PCRE2_ERROR_PATTERN_TOO_LARGE) return make_error(size_limit_text(options));
    if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    return make_error(engine_message(error) + " at offset " + std::to_string(offset));
  }
  std::size_t size = 0;
  pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
  // Measures the compiled pattern without JIT code, which does not exist yet at this point. On
  // success the caller owns the returned pointer and must free it.
  if (size > options.size_limit) {
    pcre2_code_free(code);
    return make_error(size_limit_text(options));
  }
  return code;
}

}  // namespace

Status Regex::check(std::string_view pattern, const RegexOptions& options) {
  auto code = compile_code(pattern, options);
  if (!code) return code.error();
  // Stops before JIT compilation and the name table, which is what makes this cheaper than
  // `compile`.
  pcre2_code_free(*code);
  return {};
}

Result<std::shared_ptr<const Regex>> Regex::compile(std::string_view pattern, const RegexOptions& options) {
  auto compiled = compile_code(pattern, options);
  if (!compiled) return compiled.error();
  pcre2_code* code = *compiled;
  auto holder = std::make_unique<Code>();
  holder->code = code;
  // Without JIT (no executable memory) the interpreter gives the same answers, slower.
  holder->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  // The constructor is private, so `std::make_shared` could not call it.
  std::shared_ptr<Regex> regex(new Regex(std::move(holder)));
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  regex->group_count_ = captures + 1;
  // The substring route can report only group 0, so a pattern with captures stays with the engine
  // even when a literal is given.
  if (literal_search_fits(options) && captures == 0)
    regex->literal_ = std::make_unique<const detail::LiteralPath>(detail::LiteralPath{text::LiteralFinder(*options.literal)});
  std::uint32_t name_count = 0, entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &name_count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  for (std::uint32_t i = 0; i < name_count && table; ++i) {
    // Table entries have a fixed width: two bytes of group number, high byte first, then the
    // zero-terminated name. Bytes 0 and 2 followed by "year" give group 2, named "year".
    PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
    std::uint32_t number = (static_cast<std::uint32_t>(entry[0]) << 8) | entry[1];
    regex->names_.emplace_back(reinterpret_cast<const char*>(entry + 2), number);
  }
  return std::shared_ptr<const Regex>(std::move(regex));
}

std::optional<std::uint32_t> Regex::group_number(std::string_view name) const {
  // With duplicate names the first group that carries the name answers.
  for (const auto& [n, number] : names_)
    if (n == name) return number;
  return std::nullopt;
}

const text::LiteralFinder* Regex::literal_finder() const { return literal_ ? &literal_->finder : nullptr; }

Result<std::optional<Span>> Regex::find(MatchScratch& scratch, const std::uint8_t* subject, std::size_t n,
                                        std::size_t start) const {
  // A start equal to n is still searched, since an empty match can lie at the very end.
  if (start > n) return std::optional<Span>();
  if (literal_) {
    std::size_t at = literal_->finder.find(subject, n, start);
    if (at == text::kNotFound) return std::optional<Span>();
    // Kept in the scratch so that `group(0)` answers after this route as it does after the
    // engine's.
    scratch.literal_match_ = Span{at, at + literal_->finder.needle().size()};
    return std::optional<Span>(scratch.literal_match_);
  }
  // An empty subject still needs a valid pointer.
  static const std::uint8_t kEmpty = 0;
  int rc = pcre2_match(code_->code, n ? subject : &kEmpty, n, start, 0, scratch.impl_->data, scratch.impl_->context);
  if (rc >= 0) return std::optional<Span>(scratch.group(0));
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return std::optional<Span>();
  // Running into a limit leaves it unknown whether a match exists, so it is an error and must not
  // be reported as no match.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    return make_error(kBacktrackLimitText);
  if (rc == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
  return make_error(engine_message(rc));
}

Result<std::optional<Span>> MatchIterator::next() {
  // For `a*` on "baac" this reports 0-0, 1-3 and 4-4: the empty matches found again at 0 and at 3
  // touch the previous end and are skipped. A position of n + 1 means finished, so later calls
  // keep answering none. After an error the position is unchanged, and another call repeats the
  // same search.
  while (pos_ <= n_) {
    auto found = regex_.find(scratch_, subject_, n_, pos_);
    if (!found) return found;
    if (!*found) {
      pos_ = n_ + 1;
      return found;
    }
    Span m = **found;
    if (m.start == m.end && m.start == last_end_) {
      pos_ = m.start + 1;  // the empty match right after the previous one is no match
      continue;
    }
    last_end_ = m.end;
    pos_ = m.end;
    return found;
  }
  return std::optional<Span>();
}

}  // namespace ombrix::query
