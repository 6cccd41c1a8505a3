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

// Line breaks of the base before base offset y, counted from the nearest checkpoint.
std::uint64_t base_breaks_before(const BigDoc& doc, std::uint64_t y);

// The refusals of a document whose bytes are not the UTF-8 they are shown as
// (BigDoc::misread_encoding): a lossy line cannot be rewritten, and new text must be ASCII,
// which reads the same in every encoding such a file can have.
std::string misread_line_text(const std::string& encoding, LineNo line);
std::string misread_text_text(const std::string& encoding);
std::string misread_replace_all_text(const std::string& encoding);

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
