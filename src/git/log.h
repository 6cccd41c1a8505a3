// Commit history: the commits that touched a file (followed across renames, each under the
// name it had then), a folder or the whole repository, one page at a time; and the commits
// of the current branch that its upstream does not have yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct HistoryEntry {
  std::string sha;
  std::string short_id;  // abbreviated as git prints it
  std::string author;
  std::string email;
  std::int64_t time = 0;  // author time, Unix seconds; 0 when git's field is not a number
  std::string summary;    // subject line, without the CR and LF that may end it
  std::string rel;        // the file's name in this commit; for a folder or the root, the path asked for
  std::string root;

  bool operator==(const HistoryEntry&) const = default;
};

// One page: `skip` entries left out, then at most `limit` (0 counts as 1). Paging is the
// caller's: it passes how many entries it holds and sees the end in a short page.
struct HistoryPage {
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
};

// How a history is read: a single file is followed across renames and each commit reports
// the name git lists for it.
enum class HistoryMode { Tree, File };

// The output of `log -z --format=%x1e%H%x00%h%x00%an%x00%ae%x00%at%x00%s [--name-only]`,
// taken as lossy UTF-8. Records start at 0x1E; their pieces are cut at NUL (empty pieces
// count) and a record of fewer than 6 is skipped. In File mode the first piece after the
// subject that is not empty without its surrounding CR and LF is the file's name from that
// commit on, back through older commits until git names another; it starts as `rel`.
std::vector<HistoryEntry> parse_history(std::string_view output, HistoryMode mode, const std::string& rel,
                                        const std::string& root);

// Appends the page's form of a history as JSON text: an array in list order of objects with
// the keys "sha", "short", "author", "email", "time", "summary", "rel", "root" in that order.
void append_history_json(std::string& out, const std::vector<HistoryEntry>& entries);

// The history of `path` (a file, a folder or a repository root, absolute), newest first.
// Empty outside a repository and before the first commit. A file that is no longer on disk
// is still followed.
Result<std::vector<HistoryEntry>> read_history(const std::string& path, HistoryPage page);

// The ids of the newest 500 commits on HEAD that HEAD's upstream lacks, newest first. Empty
// whenever git cannot say: no upstream, an upstream gone, a detached HEAD, no repository.
inline constexpr std::uint32_t kMaxUnpushed = 500;
std::vector<std::string> unpushed_commits(const std::string& root);

}  // namespace ombrix::git
