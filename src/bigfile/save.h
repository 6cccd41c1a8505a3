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

// A save in place that finds another file at the document's path (renamed there since the
// document was opened or saved) answers this tag, then the path, then the sentence to ask
// with, tab-separated; the interface asks and saves again with `overwrite`.
inline constexpr const char* kReplacedOnDiskTag = "REPLACED_ON_DISK\t";

struct SaveOptions {
  bool overwrite = false;  // save over a file that took the document's place
};

// Writes the document to `path` (its own path when none) and makes the result its base.
// A base file that another program cut short is saved from the bytes it still has when
// the document needs none of the part cut off; else nothing is written and the error names
// the lines and bytes that were lost.
Status save_big_doc(DocWrite& guard, const std::optional<std::filesystem::path>& path, SaveOptions options = {});

// Makes `file` the document's new base: one original piece, no history, a fresh index
// and a new indexer run. Nothing changes when the file cannot be opened. A working copy
// recorded before the call (an earlier Replace All's) is deleted unless kept, so a caller
// that re-bases onto a new working copy records it after the call.
Status rebase_document(BigDoc& doc, const std::filesystem::path& file);

}  // namespace ombrix::bigfile
