// Line edits through the piece table, with a 200-step undo history. Every function here
// expects the document's write lock to be held by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bigfile/big_doc.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t MAX_EDIT_LINE_BYTES = 16 * 1024 * 1024;
inline constexpr const char* kStillIndexingText =
    "File is still being indexed; editing is available once indexing completes.";
inline constexpr const char* kLineOutOfRangeText = "line out of range";

// Replaces document bytes [from, to) with `bytes` (already in the document's encoding).
Status apply_edit(BigDoc& doc, std::uint64_t from, std::uint64_t to, std::string_view bytes);

// Makes a piece boundary at a document offset; answers the index of the piece starting there.
std::size_t split_piece_at(BigDoc& doc, std::uint64_t offset);

// The page's text with every line break turned into the document's ending.
std::string normalize_line_breaks(std::string_view text, Eol eol);

Result<BigInfo> replace_line(BigDoc& doc, std::uint64_t line, std::string_view text);
Result<BigInfo> delete_lines(BigDoc& doc, std::uint64_t from, std::uint64_t to);
Result<BigInfo> insert_lines(BigDoc& doc, std::uint64_t at, std::string_view text);
BigInfo undo_edit(BigDoc& doc);
BigInfo redo_edit(BigDoc& doc);

}  // namespace ombrix::bigfile
