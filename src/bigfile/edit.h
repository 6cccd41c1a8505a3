// Line edits through the piece table, with a 200-step undo history. The edits take the
// document's write guard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bigfile/big_doc.h"
#include "bigfile/units.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t MAX_EDIT_LINE_BYTES = 16 * 1024 * 1024;
inline constexpr const char* kStillIndexingText =
    "File is still being indexed; editing is available once indexing completes.";
inline constexpr const char* kLineOutOfRangeText = "line out of range";

// Replaces document bytes [from, to) with `bytes` (already in the document's encoding).
Status apply_edit(DocWrite& guard, ByteOffset from, ByteOffset to, std::string_view bytes);

// Makes a piece boundary at a document offset; answers the index of the piece starting there.
std::size_t split_piece_at(BigDoc& doc, ByteOffset offset);

// The page's text with every line break turned into the document's ending.
std::string normalize_line_breaks(std::string_view text, Eol eol);

Result<BigInfo> replace_line(DocWrite& guard, LineNo line, std::string_view text);
Result<BigInfo> delete_lines(DocWrite& guard, LineNo from, LineNo to);
Result<BigInfo> insert_lines(DocWrite& guard, LineNo at, std::string_view text);
BigInfo undo_edit(DocWrite& guard);
BigInfo redo_edit(DocWrite& guard);

}  // namespace ombrix::bigfile
