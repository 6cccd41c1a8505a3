// What deleting a branch, a remote branch or a tag would put at stake: the ref's commit,
// whether it is checked out, what it is compared against and how many of its commits no
// other ref keeps. Only reads the repository.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace ombrix::git {

struct BranchInfo {
  std::string name;  // the short name, trimmed
  std::string sha;
  std::string full_sha;
  bool current = false;                 // branch only
  std::optional<std::string> upstream;  // branch only: short name of an upstream that exists
  std::optional<std::string> base;      // branch only: upstream, else the checked-out branch
  std::optional<std::string> base_sha;
  std::uint32_t unmerged = 0;
  bool default_branch = false;  // remote only: the remote's HEAD names it
};

// `kind` is "branch", "remote" or "tag" (exactly). Errors: the qualification texts, then
// the runner's texts of the id lookups and of the counts.
Result<BranchInfo> branch_info(const std::string& root, const std::string& kind, const std::string& name);

}  // namespace ombrix::git
