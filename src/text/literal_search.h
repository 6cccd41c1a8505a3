// Finding one byte string inside another at memory speed. Candidates are the places where
// two chosen bytes of the needle (the two that are rarest in ordinary text, by a fixed table)
// both stand at their distances; 32 (AVX2) or 16 (SSE2) places are tested at once and each
// candidate is confirmed by a full comparison. The form is chosen once per processor, as for
// the byte-scan routines. Every search reads only inside [p, p + n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_scan.h"

namespace ombrix::text {

class LiteralFinder {
 public:
  // `needle` must not be empty.
  explicit LiteralFinder(std::string_view needle);

  // The first occurrence that starts at or after `from` in p[0, n), or kNotFound.
  std::size_t find(const std::uint8_t* p, std::size_t n, std::size_t from = 0) const;

  const std::string& needle() const { return needle_; }

  // find() that also counts the `tally` bytes it passes, and stops at a `stop` byte: line
  // mode counts line feeds up to each match and ends a file at a NUL, in the same pass.
  struct Counted {
    std::size_t at = kNotFound;    // the occurrence, or kNotFound
    std::uint64_t tallied = 0;     // `tally` bytes in [from, at), or up to the stop, or to n
    std::size_t stop = kNotFound;  // the first `stop` byte when it comes before any occurrence
  };
  Counted find_counting(const std::uint8_t* p, std::size_t n, std::size_t from, std::uint8_t tally,
                        std::uint8_t stop) const;
  Counted find_counting_with(detail::ScanLevel level, const std::uint8_t* p, std::size_t n, std::size_t from,
                             std::uint8_t tally, std::uint8_t stop) const;

  // The same with one form, for tests. A level that the processor lacks is not available.
  std::size_t find_with(detail::ScanLevel level, const std::uint8_t* p, std::size_t n, std::size_t from = 0) const;

 private:
  std::string needle_;
  // Positions in the needle of the two bytes that candidates are tested on (equal for a
  // needle of one byte).
  std::size_t rare1_ = 0;
  std::size_t rare2_ = 0;
};

}  // namespace ombrix::text
