/*
 * Reads the casing of the matched text one code point at a time, then applies the pattern it finds
 * to the replacement through ICU. `preserve_case` makes the choice and `map_case` does the
 * conversion, using a case map that each thread opens on first use and keeps.
 */
#include "query/preserve_case.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>
#include <new>

namespace ombrix::query {
namespace {

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root locale's case mapping: the same on every machine, whatever its language.
UCaseMap* root_case_map() {
  // The map stays owned here and is closed when the thread ends, so callers must not close the
  // pointer. If opening throws, the next call on that thread tries again.
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> m(ucasemap_open("", 0, &err));
    if (U_FAILURE(err) || !m) throw std::bad_alloc();
    return m;
  }();
  return map.get();
}

enum class Direction { Upper, Lower };

std::string map_case(std::string_view text, Direction direction) {
  if (text.empty()) return {};
  // Case mapping can change the byte length, hence the spare room. On overflow ICU returns the
  // length it needs, so the second attempt has a buffer of that size.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    auto fn = direction == Direction::Upper ? ucasemap_utf8ToUpper : ucasemap_utf8ToLower;
    int32_t n = fn(root_case_map(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                   static_cast<int32_t>(text.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(err)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

}  // namespace

std::string preserve_case(std::string_view matched, std::string_view replacement) {
  std::size_t letters = 0;
  bool any_lower = false, any_upper = false, first_upper = false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(matched.data());
  const auto n = static_cast<int32_t>(matched.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // `U8_NEXT` gives a negative value for malformed UTF-8; such bytes are skipped like digits and
    // punctuation.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    bool lower = u_hasBinaryProperty(c, UCHAR_LOWERCASE);
    bool upper = u_hasBinaryProperty(c, UCHAR_UPPERCASE);
    if (letters == 0) first_upper = upper;
    ++letters;
    any_lower |= lower;
    any_upper |= upper;
  }
  if (letters == 0) return std::string(replacement);
  // A single capital is not enough to mean all upper case: "H" falls through to the first-letter
  // rule, so "world" becomes "World" and not "WORLD".
  if (letters >= 2 && !any_lower) return map_case(replacement, Direction::Upper);
  if (!any_upper) return map_case(replacement, Direction::Lower);
  if (first_upper) {
    if (replacement.empty()) return {};
    const auto* r = reinterpret_cast<const std::uint8_t*>(replacement.data());
    int32_t end = 0;
    UChar32 c;
    // Moves `end` past the whole first character, so a multi-byte one is not split. The rest keeps
    // its own casing: "Hello" turns "fooBar" into "FooBar".
    U8_NEXT(r, end, static_cast<int32_t>(replacement.size()), c);
    (void)c;
    std::string out = map_case(replacement.substr(0, static_cast<std::size_t>(end)), Direction::Upper);
    out.append(replacement.substr(static_cast<std::size_t>(end)));
    return out;
  }
  // Mixed casing that starts with a lower-case letter, such as "hELLO", leaves the replacement as
  // it is.
  return std::string(replacement);
}

}  // namespace ombrix::query
