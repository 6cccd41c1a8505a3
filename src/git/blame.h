// Which commit last changed each line of a file: its author, e-mail address, time and
// subject. The editor usually holds unsaved edits, so the text blamed can be the editor's
// own, handed to git on standard input after it is turned back into the bytes the file would
// have on disk (encoding, byte-order mark, line endings), so that git lines it up with the
// history. Lines no commit has come back as not yet committed.
//
// Wire contract of the command `git_blame` (frozen: the editor's inline blame reads it):
//   arguments  path      text, the file's absolute path
//              contents  text or null: the editor's text (null: the file on disk is blamed)
//              encoding  text or null: the file's encoding name (null or unknown: UTF-8)
//              eol       text or null: "CRLF", "LF" or "CR" (case-insensitive; null: taken
//                        from the file on disk)
//   answer     null when blame means nothing here: the path is in no repository, the
//              repository has no commit, the file is not tracked or HEAD does not have it
//              (a newly added file); otherwise
//              {"commits": [{"sha", "short", "author", "email", "time", "summary",
//                            "uncommitted"}, ...],
//               "lines": [commit index of line 1, of line 2, ...]}
//              with members in that order: each commit that owns a line once, in order of
//              first appearance; "sha" 40 or 64 hexadecimal characters, "short" its first 7,
//              "email" without its angle brackets, "time" Unix seconds (0 when unknown),
//              "uncommitted" true for git's all-zero id of lines no commit has.
//   errors     "{path} is not inside the repository {root}", git's own trimmed error text
//              (or "git {subcommand} failed"), and the encoder's text for a character the
//              file's encoding cannot hold ("UNMAPPABLE\t...", as a save reports it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct BlameCommit {
  std::string sha;
  std::string short_sha;
  std::string author;
  std::string email;
  std::int64_t time = 0;
  std::string summary;
  bool uncommitted = false;
};

struct BlameResult {
  std::vector<BlameCommit> commits;
  std::vector<std::uint32_t> lines;  // per blamed line (1-based line i at i - 1): index into commits
};

// How many bytes of the file on disk tell its byte-order mark and line endings.
inline constexpr std::size_t kBlameHeadBytes = 65536;

// None when blame means nothing for the path (see the contract above).
Result<std::optional<BlameResult>> git_blame(const std::string& path, const std::optional<std::string>& contents,
                                             const std::optional<std::string>& encoding,
                                             const std::optional<std::string>& eol);

// The editor's text as the bytes git reads on standard input.
Result<std::string> blame_input_bytes(const std::string& path, std::string_view contents,
                                      const std::optional<std::string>& encoding, const std::optional<std::string>& eol);

// `git blame --porcelain` output; lines that fit no rule are skipped.
BlameResult parse_blame_porcelain(std::string_view output);

}  // namespace ombrix::git
