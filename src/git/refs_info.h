// Tags and branch upstreams for the branch and tag pickers and the branch actions: the tags
// newest first with the commit each names, every local branch's upstream and every remote's
// default branch. Read-only. The branch details reuse `existing_ref` and
// `remote_default_branch` of git/refs.h: keep their rules stable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct TagEntry {
  std::string name;       // the ref name without "refs/tags/"
  std::string sha;        // abbreviated id of what the tag finally names: an annotated tag's commit
  std::int64_t time = 0;  // creation time, Unix seconds (tagger date, or the commit's); 0 when unreadable
  std::string summary;    // subject of the tag message, or of the commit for a lightweight tag

  bool operator==(const TagEntry&) const = default;
};

// Ordered by the bytes of the key, as the JSON objects list them.
struct RefInfo {
  std::map<std::string, std::string> upstreams;  // local branch -> its upstream's short name
  std::map<std::string, std::string> defaults;   // remote -> the branch its remote HEAD names
};

inline constexpr std::string_view kTagFormat =
    "--format=%(refname)%00%(objectname:short)%00%(*objectname:short)%00%(creatordate:unix)%00%(contents:subject)%1e";

// Reads for-each-ref output in kTagFormat (lossy UTF-8): records end at 0x1E and lose the CR
// and LF characters that lead them; fields are cut at the first four NULs. A record of fewer
// than 5 fields, or whose ref name is not below "refs/tags/", is skipped. git's order is kept.
std::vector<TagEntry> parse_tags(std::string_view output);

// Reads `for-each-ref --format=%(refname)%00%(upstream:short) refs/heads` into `upstreams`:
// lines without a NUL, outside "refs/heads/" or without an upstream are skipped.
std::map<std::string, std::string> parse_upstreams(std::string_view output);

// Every tag, newest creation first; git's error text when the listing fails.
Result<std::vector<TagEntry>> git_tags(const std::string& root);

// Upstreams and remote defaults; fails only when listing the branches or the remotes fails.
Result<RefInfo> git_ref_info(const std::string& root);

// `name` when it is given, not empty, does not start with "-" and show-ref --verify -q finds
// that full reference name; otherwise none.
std::optional<std::string> existing_ref(const std::string& root, const std::optional<std::string>& name);

void append_tags_json(std::string& out, const std::vector<TagEntry>& tags);
// {"upstreams":{...},"defaults":{...}}, keys in byte order.
void append_ref_info_json(std::string& out, const RefInfo& info);

}  // namespace ombrix::git
