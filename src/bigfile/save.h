// Saving a large document: its pieces stream into a temporary file beside the target,
// which then replaces the target in one rename; the saved file becomes the new base.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "bigfile/big_doc.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::size_t SAVE_BUFFER_BYTES = 4 * 1024 * 1024;

// A symbolic link is followed to the file it names; anything else is the path itself.
std::filesystem::path resolve_save_target(const std::filesystem::path& path);

// Both paths name the same existing file (device and inode); false when either is missing.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// (TextKind, newline byte) of an encoding name and newline byte.
std::pair<TextKind, std::uint8_t> text_kind_of(std::string_view encoding, std::uint8_t newline);

// Writes the document to `path` (its own path when none) and makes the result its base.
Status save_big_doc(DocWrite& guard, const std::optional<std::filesystem::path>& path);

// Makes `file` the document's new base: one original piece, no history, a fresh index
// and a new indexer run. Nothing changes when the file cannot be opened. A working copy
// recorded before the call (an earlier Replace All's) is deleted unless kept, so a caller
// that re-bases onto a new working copy records it after the call.
Status rebase_document(BigDoc& doc, const std::filesystem::path& file);

}  // namespace ombrix::bigfile
