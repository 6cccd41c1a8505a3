// What the reader measures of a text: its line endings, whether its bytes look binary, and
// where a long text is cut into a head and a rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix::files {

inline constexpr std::size_t kEolBreakLimit = 2001;
inline constexpr std::size_t kBinarySample = 8192;

struct EolStats {
  std::string_view eol;  // "CRLF", "LF" or "CR"
  bool mixed = false;    // two or three kinds among the first breaks
};

EolStats eol_statistics(std::string_view text);

// The same statistics over a text that arrives in pieces.
class EolCounter {
 public:
  void feed(std::string_view piece);
  bool done() const { return lf_ + cr_ + crlf_ >= kEolBreakLimit; }
  EolStats result() const;

 private:
  std::size_t lf_ = 0, cr_ = 0, crlf_ = 0;
  bool pending_cr_ = false;  // the last piece ended in CR; the next one says whether LF follows
};

bool looks_binary(const std::uint8_t* bytes, std::size_t n);

// Where the text is cut when a head of `head` bytes is asked for, or nothing when the text is
// shorter than four heads (or no head is asked for). The head ends on a character boundary,
// after a line feed when one lies in its second half, and never between CR and LF.
std::optional<std::size_t> split_point(std::string_view text, std::uint64_t head);

// The same for a text of `length` bytes of which `prefix` is the start; the prefix must reach
// past the head (more than `head` bytes) whenever a split happens.
std::optional<std::size_t> split_point(std::string_view prefix, std::size_t length, std::uint64_t head);

}  // namespace ombrix::files
