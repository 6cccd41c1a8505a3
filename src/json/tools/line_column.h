// Error positions as the interface's editor counts them.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/tools/text_reader.h"

namespace ombrix::json {

struct LineColumn {
  std::uint64_t line = 1;    // 1 + the LF bytes before the offset (a lone CR starts no line)
  std::uint64_t column = 1;  // 1 + the UTF-16 code units from the line's start

  bool operator==(const LineColumn&) const = default;
};

// The position of a byte offset. An offset past the end is taken as the end; an offset
// inside a character is taken as that character's start. Bytes that are not part of a
// valid UTF-8 sequence count one column each.
LineColumn line_column_of(std::string_view text, std::uint64_t offset);

// The same over a text read piece by piece, for an offset at the start of a character in
// valid UTF-8 (as every error offset after the UTF-8 check is).
LineColumn line_column_in(const TextReader& reader, std::uint64_t offset);

}  // namespace ombrix::json
