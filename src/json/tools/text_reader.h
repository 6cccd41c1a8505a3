// A text read piece by piece, such as a file too large to hold in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ombrix::json {

// What a check answers when the reader came short of the text's length.
inline constexpr const char* kTextChangedMessage = "the file changed on disk while it was read; reopen it";

struct TextReader {
  std::uint64_t length = 0;
  // Copies bytes [offset, offset + n) to dst and answers how many arrived: fewer only when
  // the text ended early.
  std::function<std::size_t(std::uint64_t offset, char* dst, std::size_t n)> read;
};

}  // namespace ombrix::json
