// Reading lines through the piece table: finding where a line starts, copying lines out
// and turning them into text, and the `big_lines` page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bigfile/big_doc.h"
#include "bigfile/units.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t MAX_PAGE_LINES = 5000;
inline constexpr std::uint64_t PAGE_BYTE_LIMIT = 16 * 1024 * 1024;

// The base-file offset at which base line `line` starts, or none when the index has not
// reached it.
std::optional<ByteOffset> line_start_offset(const LineIndex& index, const BaseFile* base, LineNo line);

struct LineLocation {
  std::size_t piece;
  std::uint64_t offset;      // inside the piece
  std::uint64_t doc_offset;  // in the document
};
std::optional<LineLocation> locate_line(const BigDoc& doc, LineNo line);

struct LineBytes {
  std::string bytes;
  std::vector<std::size_t> breaks;  // positions of the newline bytes copied, in `bytes`
  bool cut = false;
};
// Copies from a location through the `most_breaks`-th line break, or to the end of the
// text, at most `limit` bytes (0: no limit).
LineBytes read_line_bytes(const BigDoc& doc, std::size_t piece, std::uint64_t offset, std::uint64_t most_breaks,
                          std::uint64_t limit);

// Document offsets [from, to) of a line's text (without its break, CR or UTF-16 halves).
std::optional<std::pair<ByteOffset, ByteOffset>> line_content_range(const BigDoc& doc, LineNo line);

struct BigLines {
  LineNo start;
  std::vector<std::string> lines;
  std::uint64_t total_lines = 1;
  bool indexed = false;
  bool truncated = false;
  std::vector<std::uint32_t> lossy;
};

// One page of lines.
BigLines read_big_lines(const DocGuard& guard, LineNo start, std::uint64_t count);

}  // namespace ombrix::bigfile
