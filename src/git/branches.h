// The branch list: local and remote-tracking branches of one repository from a single
// for-each-ref run, local ones first, then by the tip's committer time, newest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct BranchEntry {
  std::string name;  // without "refs/heads/" or "refs/remotes/" (a remote branch keeps "origin/")
  bool remote = false;
  bool current = false;
  std::optional<std::string> upstream;  // %(upstream:short); none when git printed nothing
  std::string sha;                      // %(objectname:short)
  std::int64_t time = 0;                // committer time, Unix seconds; 0 when unreadable
  std::string summary;                  // the subject as git printed it
};

// The for-each-ref format whose output `parse_branch_list` reads: seven fields split by NUL,
// each record ended by 0x1E.
extern const char* const kBranchListFormat;

// The records of for-each-ref output in that format, sorted (stable: local before remote,
// newer tip first, then git's order). Malformed records, symbolic refs and refs outside the
// two namespaces are skipped.
std::vector<BranchEntry> parse_branch_list(std::string_view output);

// One for-each-ref over refs/heads and refs/remotes; the runner's text when git fails.
Result<std::vector<BranchEntry>> list_branches(const std::string& root);

}  // namespace ombrix::git
