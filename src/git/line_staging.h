// Staging, unstaging or discarding part of one file's changes: whole changes or single
// lines, as the user picked them in a compare view. The picks refer to the two texts the page
// showed; nothing trusts them blindly. Both sides are read again from git and from disk,
// proved equal to what the page showed by their fingerprints, rebuilt in the form git stores
// them, and only the picked lines go into a unified-diff patch that git checks first and then
// applies to the index or the working tree.
//
// Wire contract of the command `git_apply_lines` (frozen: the compare view's line actions
// are built on it):
//   arguments  root    text, the repository's root
//              path    text, the file's absolute path (inside root, compared byte for byte)
//              mode    text, "stage" | "discard" | "unstage"
//              picks   list of {oldStart, oldCount, newStart, newCount} (unsigned numbers):
//                      left lines oldStart .. oldStart+oldCount-1 correspond to right lines
//                      newStart .. newStart+newCount-1; a count of 0 places the other side's
//                      lines before that start (line count + 1: after the last line). Both
//                      starts are at least 1; picks come in ascending order, not overlapping.
//              expect  {left, right, encoding}: text_fingerprint of the left and of the right
//                      text shown, and the right side's encoding name as the editor knows it
//                      (null: detected), used to decode the working-tree file
//              orig    text or null: the former path of a staged rename (unstage only)
//   sides      stage:   left = index,            right = working tree, patch goes to the index
//              discard: left = index,            right = working tree, patch goes to the file
//              unstage: left = HEAD (of orig),   right = index,        patch goes to the index
//   answer     null on success (also for an empty pick list, or picks that change nothing),
//              else an error text. Texts beginning with kStaleMarker + ": " mean that what the
//              page showed is out of date: it reloads the comparison instead of showing them.
//   texts      "{path} is not inside the repository {root}"
//              "unknown mode {mode}"
//              "ombrix-stale: the file is not in the index"      (stage, discard)
//              "ombrix-stale: the file is gone"                  (stage, discard)
//              "ombrix-stale: the file is no longer staged"      (unstage)
//              "ombrix-stale: the file or the index changed"     (a fingerprint differs)
//              "ombrix-stale: no text difference"
//              "ombrix-stale: the index changed"
//              "ombrix-stale: unexpected diff output"
//              "ombrix-stale: a line range is outside the file"  (bad picks)
//              kBinaryRefusal, kLineEndingRefusal, kOddNameRefusal (below)
//              otherwise git's own trimmed error text, or "git {subcommand} failed"
// Every refusal leaves the index and the working tree as they were: the one writing step is
// the second `git apply`, run only after the same patch passed `git apply --check`.
//
// text_fingerprint: "{UTF-16 length}:{FNV-1a}:{djb2}" over the text's UTF-16 code units, both
// hashes 32-bit, lower-case hexadecimal without leading zeros ("" gives "0:811c9dc5:1505",
// "abc" gives "3:1a47e90b:b885c8b"). The page computes the same over the same string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

inline constexpr std::string_view kStaleMarker = "ombrix-stale";

inline constexpr std::string_view kBinaryRefusal =
    "This is a binary file (or UTF-16 text, which git treats as binary): only the whole file can be staged, unstaged "
    "or discarded.";
inline constexpr std::string_view kLineEndingRefusal =
    "This file mixes line endings (or uses a filter) in a way that hides which line is which, so part of it can't be "
    "staged. Stage the whole file instead.";
// A patch names its file on one line, ended by a TAB or a line break: such a name cannot be
// written into one.
inline constexpr std::string_view kOddNameRefusal =
    "This file's name holds a tab or a line break, which a patch cannot name, so part of it can't be staged. Stage "
    "the whole file instead.";

struct LinePick {
  std::uint64_t old_start = 0;
  std::uint64_t old_count = 0;
  std::uint64_t new_start = 0;
  std::uint64_t new_count = 0;
};

struct ExpectedTexts {
  std::string left;   // fingerprint of the left text shown
  std::string right;  // fingerprint of the right text shown
  std::optional<std::string> encoding;
};

// The command: null-or-error as Status (success is the wire's null).
Status git_apply_lines(const std::string& root, const std::string& path, std::string_view mode,
                       const std::vector<LinePick>& picks, const ExpectedTexts& expect,
                       const std::optional<std::string>& orig);

// Over UTF-8 text; an ill-formed sequence counts as the one U+FFFD the page would see.
std::string text_fingerprint(std::string_view text);

// "\r\n" and then every lone "\r" become "\n".
std::string normalize_line_breaks(std::string_view text);

// Line feeds plus one: the empty text has one line, a text ending in a line feed an empty last.
std::size_t count_lines(std::string_view text);

// The pieces between line feeds; the piece after the last one is kept even when empty.
std::vector<std::string_view> split_at_newlines(std::string_view bytes);

// `cat-file --filters` of the object (the content as a checkout writes it), decoded as the
// editor decodes a file, line breaks normalized; git's error text on failure.
Result<std::string> read_blob_text(const std::string& root, const std::string& object);

// `cat-file blob` of the object: the stored bytes, none on any failure.
std::optional<std::string> read_blob_bytes(const std::string& root, const std::string& object);

// The working-tree file of `rel` as git would store it (its clean conversion applied), rebuilt
// from one `diff-files` hunk that spans the whole file. Refuses (stale) when the old side of
// that hunk is not `index_bytes`.
Result<std::string> worktree_blob_via_diff(const std::string& root, const std::string& rel, std::string_view index_bytes,
                                           std::size_t right_line_count);

// The new side of that `diff-files -p` output (a copy of `index_bytes` when it is empty), or
// the refusal when the output holds no hunk, holds what a hunk cannot, or its old side is not
// `index_bytes`.
Result<std::string> worktree_side_of_diff(std::string_view diff, std::string_view index_bytes);

enum class LineKind : std::uint8_t { Context, Removed, Added };

// One line of a merged list, without its line feed; the bytes live in the pieces merged.
struct PatchLine {
  LineKind kind;
  std::string_view bytes;
};

// `base` with each picked range's lines removed and the other side's lines of the range added
// after them; the old side of the result is `base` itself. Refuses picks out of order, starting
// at 0, or reaching past either side's last piece.
Result<std::vector<PatchLine>> merge_picked_lines(const std::vector<std::string_view>& base,
                                                  const std::vector<std::string_view>& other,
                                                  const std::vector<LinePick>& picks);

// The unified-diff patch of the merged list (3 lines of context per change), none when no
// line changes.
std::optional<std::string> write_line_patch(std::string_view rel, const std::vector<PatchLine>& lines);

// `git apply --whitespace=nowarn {options} --check` with the patch, then, only when that
// passed, the same without --check: the only write.
Status apply_patch_checked(const std::string& root, const std::vector<std::string>& options, const std::string& patch);

}  // namespace ombrix::git
