/*
 * Stages, discards or unstages chosen line ranges by writing a small patch and handing it to git
 * apply. git_apply_lines loads both sides twice, as the text the page showed and as the bytes git
 * stores, and refuses if the text fingerprints differ from the expected ones. The picks are then
 * merged into one list of context, removed and added lines, which becomes a unified diff. Line
 * numbers come from the shown text but the patch lines come from the stored bytes, so both forms
 * must split into the same number of lines.
 */
#include "git/line_staging.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/read_text.h"
#include "files/text_stats.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "git/show.h"
#include "git/staging.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// Stage and Discard compare the index with the working-tree file; Unstage compares HEAD with the
// index. Stage and Unstage change the index, Discard the working tree.
enum class Mode { Stage, Discard, Unstage };

// git's NUL test for binary content looks this far into a blob.
constexpr std::size_t kNulWindow = 8000;
// Context lines of each change in the written patch.
constexpr std::size_t kPatchContext = 3;

std::string stale(std::string_view reason) {
  std::string out(kStaleMarker);
  out += ": ";
  out += reason;
  return out;
}

// Used where the repository no longer matches what the page showed; other refusals carry their own
// text without the marker.
Status refuse_stale(std::string_view reason) { return make_error(stale(reason)); }

bool has_nul_within(std::string_view bytes, std::size_t n) {
  return std::memchr(bytes.data(), 0, std::min(n, bytes.size())) != nullptr;
}

bool looks_binary(std::string_view bytes) {
  return files::looks_binary(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The index's entry of a path by its stage-0 name: ":0:" keeps a name such as "1:x" from
// reading as a conflict stage.
std::string index_object(std::string_view rel) { return ":0:" + std::string(rel); }
std::string head_object(std::string_view rel) { return "HEAD:" + std::string(rel); }

// One side of the comparison: the text the page showed and the bytes git holds.
struct Sides {
  // Decoded, with every line break as a line feed. These serve the fingerprints and the line
  // counts, never the patch.
  std::string left_text, right_text;
  // Raw blob bytes, or what git would store for the working-tree file. The patch lines are cut
  // from these, so carriage returns and the original encoding survive.
  std::string left_form, right_form;
};

// Stage and discard: the index against the working-tree file.
Status read_worktree_sides(const std::string& root, const std::string& rel, const ExpectedTexts& expect, Sides& sides) {
  // Stage 0 exists only for a path without a merge conflict, so a conflicted file is refused here
  // as well as an untracked one.
  auto index = run_git(root, true, {"cat-file", "blob", index_object(rel)});
  if (!index) return refuse_stale("the file is not in the index");
  // Read and decoded exactly as the editor reads a file, so that the fingerprints agree.
  std::optional<std::string_view> label;
  if (expect.encoding) label = *expect.encoding;
  auto file = files::load_text_file(repo_path_to_abs(root, rel), label);
  if (!file) return refuse_stale("the file is gone");
  if (file->header.looks_binary || looks_binary(*index)) return make_error(std::string(kBinaryRefusal));
  sides.right_text = normalize_line_breaks(file->text.view());
  auto left = read_blob_text(root, index_object(rel));
  if (!left) return left.error();
  sides.left_text = std::move(*left);
  if (text_fingerprint(sides.left_text) != expect.left || text_fingerprint(sides.right_text) != expect.right)
    return refuse_stale("the file or the index changed");
  auto right_form = worktree_blob_via_diff(root, rel, *index, count_lines(sides.right_text));
  if (!right_form) return right_form.error();
  sides.right_form = std::move(*right_form);
  // Moved only now, because the diff above is checked against these same bytes.
  sides.left_form = std::move(*index);
  return {};
}

// Unstage: HEAD (at the former path of a rename) against the index. `head_has_file` tells
// whether HEAD holds a file under `head_rel`.
Status read_staged_sides(const std::string& root, const std::string& rel, const std::string& head_rel,
                         const ExpectedTexts& expect, Sides& sides, bool& head_has_file) {
  auto index = run_git(root, true, {"cat-file", "blob", index_object(rel)});
  if (!index) return refuse_stale("the file is no longer staged");
  auto head = read_blob_bytes(root, head_object(head_rel));
  // A file that HEAD lacks is no error: the left side stays empty in both forms, and each counts
  // as one empty line. The caller needs the flag to tell a newly added file from an empty one.
  head_has_file = head.has_value();
  if (head) {
    auto left = read_blob_text(root, head_object(head_rel));
    if (!left) return left.error();
    sides.left_text = std::move(*left);
    sides.left_form = std::move(*head);
  }
  auto right = read_blob_text(root, index_object(rel));
  if (!right) return right.error();
  sides.right_text = std::move(*right);
  sides.right_form = std::move(*index);
  if (text_fingerprint(sides.left_text) != expect.left || text_fingerprint(sides.right_text) != expect.right)
    return refuse_stale("the file or the index changed");
  return {};
}

// Turns picks made from left to right into picks from right to left, so the same merge can start
// from the right side.
void swap_sides(std::vector<LinePick>& picks) {
  for (auto& p : picks) {
    std::swap(p.old_start, p.new_start);
    std::swap(p.old_count, p.new_count);
  }
}

// Exchanges added and removed lines, so that a list describing the way back reads forward again
// and suits git apply -R.
void invert_line_kinds(std::vector<PatchLine>& lines) {
  for (auto& l : lines) {
    if (l.kind == LineKind::Removed)
      l.kind = LineKind::Added;
    else if (l.kind == LineKind::Added)
      l.kind = LineKind::Removed;
  }
}

// Whether what stays of a merged list (everything but its removed lines) is the empty text.
bool remaining_text_empty(const std::vector<PatchLine>& lines) {
  // One kept empty line is the empty text; two kept empty lines are a single line feed and so not
  // empty.
  bool first = true;
  for (const auto& l : lines) {
    if (l.kind == LineKind::Removed) continue;
    if (!first || !l.bytes.empty()) return false;  // a second line means a line feed between them
    first = false;
  }
  return true;
}

Status apply_merged(const std::string& root, const std::string& rel, const std::vector<PatchLine>& merged,
                    const std::vector<std::string>& options) {
  auto patch = write_line_patch(rel, merged);
  // No difference to write counts as success, and git is not run.
  if (!patch) return {};
  return apply_patch_checked(root, options, *patch);
}

}  // namespace

// Gives the number of UTF-16 units and two 32-bit hashes over them, the last two in hex; "a"
// yields "1:e40c292c:2b606". The hash arithmetic is unsigned, so it wraps by definition. Any
// change here must be matched by whoever computes the expected fingerprints, or every request is
// refused as stale.
std::string text_fingerprint(std::string_view text) {
  std::uint32_t fnv = 2166136261u, djb = 5381u;
  std::uint64_t units = 0;
  auto feed = [&](std::uint32_t unit) {
    fnv = (fnv ^ unit) * 16777619u;
    djb = djb * 33u + unit;
    ++units;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      feed(*p++);
      continue;
    }
    std::size_t pos = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(text.data()));
    char32_t cp = text::next_code_point(text, pos);
    p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    // Code points above U+FFFF count as two units, a surrogate pair: U+1F600 leaves 0xF600 after
    // the subtraction and feeds 0xD83D, then 0xDE00.
    if (cp >= 0x10000) {
      feed(0xD800u + ((cp - 0x10000u) >> 10));
      feed(0xDC00u + ((cp - 0x10000u) & 0x3FFu));
    } else {
      feed(cp);
    }
  }
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%llu:%x:%x", static_cast<unsigned long long>(units), fnv, djb);
  return std::string(buf, static_cast<std::size_t>(n));
}

// Turns CR LF and a lone CR into one line feed each: "a\r\nb\rc" becomes "a\nb\nc". Line feeds
// already there are copied along with the text between carriage returns.
std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const void* cr = std::memchr(text.data() + i, '\r', text.size() - i);
    std::size_t at = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    out.append(text.data() + i, at - i);
    if (at == text.size()) break;
    out += '\n';
    i = at + 1;
    // The line feed of a CR LF pair is already written, so it is skipped; copying it would double
    // the line.
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

// Counts the piece after the last line feed too, so "a\n" has 2 lines and the empty text 1.
// split_at_newlines must return the same number of pieces, since the two are compared.
std::size_t count_lines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The pieces are views into `bytes`, which must outlive them. A carriage return before the line
// feed stays in its piece, and "a\nb\n" gives "a", "b" and an empty last piece.
std::vector<std::string_view> split_at_newlines(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const void* lf = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
    if (!lf) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    pieces.push_back(bytes.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(bytes.substr(start));
  return pieces;
}

Result<std::string> read_blob_text(const std::string& root, const std::string& object) {
  // --filters gives the content as a checkout would write it, line-ending conversion included. It
  // needs an object name with a path in it, because the path decides which attributes apply.
  auto bytes = run_git(root, true, {"cat-file", "--filters", object});
  if (!bytes) return bytes.error();
  return normalize_line_breaks(decode_blob_text(*bytes).text);
}

std::optional<std::string> read_blob_bytes(const std::string& root, const std::string& object) {
  auto bytes = run_git(root, true, {"cat-file", "blob", object});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Gets the file as git would store it by letting diff-files do the conversion and rebuilding the
// new side from its output, so no object is written to the repository.
Result<std::string> worktree_blob_via_diff(const std::string& root, const std::string& rel, std::string_view index_bytes,
                                           std::size_t right_line_count) {
  // A context wider than both sides puts the whole file into one hunk.
  const std::size_t context = split_at_newlines(index_bytes).size() + right_line_count + 8;
  // The options keep the output parseable whatever the configuration: external diff and textconv
  // would replace the real lines, and diff.suppressBlankEmpty would strip the leading space of
  // blank context lines, which the parser takes for the end of the hunk.
  auto diff = run_git(root, true,
                      {"-c", "diff.suppressBlankEmpty=false", "diff-files", "-p", "--no-color", "--no-ext-diff",
                       "--no-textconv", "--no-renames", "-U" + std::to_string(context), "--", rel});
  if (!diff) return diff.error();
  return worktree_side_of_diff(*diff, index_bytes);
}

// Replays a whole-file hunk into both of its sides. The old side serves only as proof that the
// diff started from `index_bytes`; the new side is the result.
Result<std::string> worktree_side_of_diff(std::string_view out, std::string_view index_bytes) {
  // No output means the converted file equals the index, even where the bytes on disk differ, for
  // instance only in line endings.
  if (out.empty()) return std::string(index_bytes);

  // The headers end at the first "@@" line.
  std::size_t pos = 0;
  bool found = false;
  while (pos < out.size()) {
    std::size_t lf = out.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? out.size() : lf;
    if (out.compare(pos, 2, "@@") == 0 && end - pos >= 2) {
      pos = end == out.size() ? end : end + 1;
      found = true;
      break;
    }
    pos = end == out.size() ? end : end + 1;
  }
  // Without a hunk the difference is binary or outside the content, such as a changed file mode.
  if (!found) {
    if (out.size() >= 12 && out.find("Binary files") != std::string_view::npos)
      return make_error(std::string(kBinaryRefusal));
    return make_error(stale("no text difference"));
  }

  std::string old_side, new_side;
  old_side.reserve(index_bytes.size());
  new_side.reserve(index_bytes.size() + out.size() / 2);
  char previous = 0;
  while (pos < out.size()) {
    std::size_t lf = out.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? out.size() : lf;
    std::string_view line = out.substr(pos, end - pos);
    pos = end == out.size() ? end : end + 1;
    if (line.empty()) break;
    std::string_view rest = line.substr(1);
    switch (line.front()) {
      case ' ':
        old_side.append(rest).push_back('\n');
        new_side.append(rest).push_back('\n');
        break;
      case '-': old_side.append(rest).push_back('\n'); break;
      case '+': new_side.append(rest).push_back('\n'); break;
      case '\\':
        // git's "\ No newline at end of file" belongs to the line before it.
        if (previous != '+' && !old_side.empty() && old_side.back() == '\n') old_side.pop_back();
        // After a context line the note holds for both sides, after "-" or "+" for one. So "-a",
        // the note, "+a" gives "a" on the old side and "a\n" on the new.
        if (previous != '-' && !new_side.empty() && new_side.back() == '\n') new_side.pop_back();
        break;
      // A second "@@" header also ends here, since the wide context leaves room for one hunk only.
      default: return make_error(stale("unexpected diff output"));
    }
    previous = line.front();
  }
  // The index bytes were read by an earlier git call; a difference means the index moved in
  // between.
  if (old_side != index_bytes) return make_error(stale("the index changed"));
  return new_side;
}

Result<std::vector<PatchLine>> merge_picked_lines(const std::vector<std::string_view>& base,
                                                  const std::vector<std::string_view>& other,
                                                  const std::vector<LinePick>& picks) {
  std::vector<PatchLine> merged;
  merged.reserve(base.size() + other.size());
  std::size_t cursor = 0;
  const std::uint64_t base_n = base.size(), other_n = other.size();
  // Picks must come in rising order without overlap on the base side, because the cursor never
  // goes back.
  for (const LinePick& p : picks) {
    // Written so that no sum can wrap: the counts come from the page.
    bool ok = p.old_start >= 1 && p.new_start >= 1 && p.old_start - 1 >= cursor && p.old_count <= base_n &&
              p.old_start - 1 <= base_n - p.old_count && p.new_count <= other_n &&
              p.new_start - 1 <= other_n - p.new_count;
    if (!ok) return make_error(stale("a line range is outside the file"));
    // With old_count 0 the added lines go in before line old_start. On a base of 3 lines,
    // old_start 4 passes the check (3 <= 3 - 0) and appends at the end.
    const std::size_t from = static_cast<std::size_t>(p.old_start - 1);
    for (; cursor < from; ++cursor) merged.push_back({LineKind::Context, base[cursor]});
    for (std::size_t i = 0; i < p.old_count; ++i) merged.push_back({LineKind::Removed, base[from + i]});
    const std::size_t added = static_cast<std::size_t>(p.new_start - 1);
    for (std::size_t i = 0; i < p.new_count; ++i) merged.push_back({LineKind::Added, other[added + i]});
    cursor = from + static_cast<std::size_t>(p.old_count);
  }
  for (; cursor < base.size(); ++cursor) merged.push_back({LineKind::Context, base[cursor]});
  return merged;
}

// Writes the merged list as a unified diff for one path, or returns none if it holds no change.
// Lines first become entries that know whether a line feed follows, then are grouped into hunks
// and printed.
std::optional<std::string> write_line_patch(std::string_view rel, const std::vector<PatchLine>& lines) {
  struct Entry {
    char marker;
    std::string_view bytes;
    bool newline;
  };
  // Context lines belong to both sides and count in both totals, which later tell which line is
  // the last of its side.
  std::size_t old_total = 0, new_total = 0;
  for (const auto& l : lines) {
    if (l.kind != LineKind::Added) ++old_total;
    if (l.kind != LineKind::Removed) ++new_total;
  }

  // A line ends with a line feed on its side unless it is that side's last; an empty last
  // line without one is what follows the final line feed, not a line.
  std::vector<Entry> entries;
  entries.reserve(lines.size() + 2);
  auto put = [&](char marker, std::string_view bytes, bool newline) {
    if (bytes.empty() && !newline) return;
    entries.push_back({marker, bytes, newline});
  };
  std::size_t old_seen = 0, new_seen = 0;
  for (const auto& l : lines) {
    switch (l.kind) {
      case LineKind::Context: {
        bool old_nl = ++old_seen < old_total, new_nl = ++new_seen < new_total;
        // A context line can be last on one side only. Appending b to "a" without a final line
        // feed makes a the last old line but not the last new one, so it must be written as "-a"
        // with the note, then "+a".
        if (old_nl == new_nl) {
          put(' ', l.bytes, old_nl);
        } else {
          put('-', l.bytes, old_nl);
          put('+', l.bytes, new_nl);
        }
        break;
      }
      case LineKind::Removed: put('-', l.bytes, ++old_seen < old_total); break;
      case LineKind::Added: put('+', l.bytes, ++new_seen < new_total); break;
    }
  }

  // In each run of changes the removed lines go first.
  bool changed = false;
  for (std::size_t i = 0; i < entries.size();) {
    if (entries[i].marker == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < entries.size() && entries[j].marker != ' ') ++j;
    // The partition is stable, so each side keeps its line order: -a, +x, -b, +y becomes -a, -b,
    // +x, +y.
    std::stable_partition(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(j),
                          [](const Entry& e) { return e.marker == '-'; });
    changed = true;
    i = j;
  }
  if (!changed) return std::nullopt;

  // Hunks: every change with up to 3 lines of context on each side; ranges that touch merge.
  const std::size_t n = entries.size();
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // Ranges are half-open. A change at entry 2 gives [0, 6); one at entry 9 starts at 6 and joins
  // it, while one at entry 10 starts at 7 and opens its own hunk.
  for (std::size_t i = 0; i < n; ++i) {
    if (entries[i].marker == ' ') continue;
    std::size_t start = i >= kPatchContext ? i - kPatchContext : 0;
    std::size_t end = std::min(i + kPatchContext + 1, n);
    if (!ranges.empty() && start <= ranges.back().second)
      ranges.back().second = std::max(ranges.back().second, end);
    else
      ranges.emplace_back(start, end);
  }

  // A tab after a name with a space marks where the name ends, as git writes it itself.
  const std::string path = std::string(rel) + (rel.find(' ') != std::string_view::npos ? "\t" : "");
  std::string patch;
  std::size_t bytes = 0;
  for (const auto& e : entries) bytes += e.bytes.size() + 2;
  patch.reserve(bytes + 64 + 3 * rel.size());
  patch += "diff --git a/";
  patch += rel;
  patch += " b/";
  patch += rel;
  patch += "\n--- a/" + path + "\n+++ b/" + path + "\n";

  std::size_t old_counter = 0, new_counter = 0, previous_end = 0;
  for (const auto& [start, end] : ranges) {
    // Lines between two hunks are context, but they still count, or the next header would name the
    // wrong lines.
    for (std::size_t i = previous_end; i < start; ++i) {
      if (entries[i].marker != '+') ++old_counter;
      if (entries[i].marker != '-') ++new_counter;
    }
    std::size_t old_count = 0, new_count = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (entries[i].marker != '+') ++old_count;
      if (entries[i].marker != '-') ++new_count;
    }
    // Hunk starts count from 1, but a side with no lines names the line before it. A new file with
    // two lines therefore gets "-0,0 +1,2".
    patch += "@@ -" + std::to_string(old_count ? old_counter + 1 : old_counter) + "," + std::to_string(old_count) +
             " +" + std::to_string(new_count ? new_counter + 1 : new_counter) + "," + std::to_string(new_count) +
             " @@\n";
    for (std::size_t i = start; i < end; ++i) {
      patch += entries[i].marker;
      patch += entries[i].bytes;
      patch += '\n';
      if (!entries[i].newline) patch += "\\ No newline at end of file\n";
    }
    old_counter += old_count;
    new_counter += new_count;
    previous_end = end;
  }
  return patch;
}

// Runs the same command with --check first, so a patch that does not fit is reported before
// anything is changed. --whitespace=nowarn also overrides an apply.whitespace setting of "fix",
// which would alter the lines.
Status apply_patch_checked(const std::string& root, const std::vector<std::string>& options, const std::string& patch) {
  std::vector<std::string> args = {"apply", "--whitespace=nowarn"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<std::string> check = args;
  check.push_back("--check");
  if (auto dry = run_git(root, false, check, patch); !dry) return dry.error();
  if (auto applied = run_git(root, false, args, patch); !applied) return applied.error();
  return {};
}

// Checks path and mode, loads and verifies the two sides, then builds and applies the patch. Empty
// picks succeed before the mode is even looked at.
Status git_apply_lines(const std::string& root, const std::string& path, std::string_view mode_text,
                       const std::vector<LinePick>& picks, const ExpectedTexts& expect,
                       const std::optional<std::string>& orig) {
  auto rel = repo_relative_path(root, path);
  if (!rel) return rel.error();
  if (picks.empty()) return {};
  Mode mode;
  if (mode_text == "stage")
    mode = Mode::Stage;
  else if (mode_text == "discard")
    mode = Mode::Discard;
  else if (mode_text == "unstage")
    mode = Mode::Unstage;
  else
    return make_error("unknown mode " + std::string(mode_text));
  // The patch header names the file on one line, which these characters would end early.
  if (rel->find_first_of("\t\r\n") != std::string::npos) return make_error(std::string(kOddNameRefusal));

  Sides sides;
  bool head_has_file = true;
  if (mode == Mode::Unstage) {
    // For a rename the HEAD side is read under the former path, while the patch itself names only
    // the current one.
    std::string head_rel = *rel;
    if (orig) {
      auto orig_rel = repo_relative_path(root, *orig);
      if (!orig_rel) return orig_rel.error();
      head_rel = std::move(*orig_rel);
    }
    if (auto s = read_staged_sides(root, *rel, head_rel, expect, sides, head_has_file); !s) return s;
  } else {
    if (auto s = read_worktree_sides(root, *rel, expect, sides); !s) return s;
  }

  if (has_nul_within(sides.left_form, kNulWindow) || has_nul_within(sides.right_form, kNulWindow))
    return make_error(std::string(kBinaryRefusal));
  const auto left = split_at_newlines(sides.left_form);
  const auto right = split_at_newlines(sides.right_form);
  // Equal counts let a line number from the page select the same line in the stored bytes. A
  // stored "a\rb" shows as 2 lines but splits into 1 piece, so it is refused.
  if (count_lines(sides.left_text) != left.size() || count_lines(sides.right_text) != right.size())
    return make_error(std::string(kLineEndingRefusal));

  // Staging starts from the index: unpicked changes stay out of the patch, which is applied
  // forward to the index alone.
  if (mode == Mode::Stage) {
    auto merged = merge_picked_lines(left, right, picks);
    if (!merged) return merged.error();
    return apply_merged(root, *rel, *merged, {"--cached"});
  }

  std::vector<LinePick> swapped = picks;
  swap_sides(swapped);
  auto merged = merge_picked_lines(right, left, swapped);
  if (!merged) return merged.error();
  // Taking every line of a file that HEAD lacks out of the index would leave an empty new
  // file staged: the file is unstaged whole instead, and becomes untracked.
  if (mode == Mode::Unstage && !head_has_file && !orig && remaining_text_empty(*merged))
    return unstage_paths(root, {path});
  // Has to follow the emptiness test, which reads removed lines as the ones going away. After the
  // inversion the patch says -b, +B, and -R takes B back to b.
  invert_line_kinds(*merged);
  // Without --cached only the working-tree file changes; the index keeps its content.
  if (mode == Mode::Discard) return apply_merged(root, *rel, *merged, {"-R"});
  return apply_merged(root, *rel, *merged, {"--cached", "-R"});
}

}  // namespace ombrix::git
