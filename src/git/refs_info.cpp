/*
 * Lists tags, branch upstreams and remote default branches, and writes them as JSON. Each listing
 * has two halves: a function that runs git with a fixed format, and a parser that works on the
 * output text alone. The format strings and the parsers depend on each other, so field order and
 * separators must change together. Malformed records are skipped, whereas a failed listing is
 * returned as an error. The JSON writers append to the caller's string and leave what it already
 * holds.
 */
#include "git/refs_info.h"

#include <set>
#include <utility>

#include "common/trim.h"
#include "git/record_fields.h"
#include "git/refs.h"
#include "git/remotes.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

constexpr std::string_view kTagsPrefix = "refs/tags/";
constexpr std::string_view kHeadsPrefix = "refs/heads/";

// Names that are not UTF-8 reach the page with U+FFFD for each bad byte, so two names may
// read the same there; an object holds each name once (the first in byte order), as the page
// can tell them apart no better.
void append_text_map(std::string& out, const std::map<std::string, std::string>& map) {
  out.push_back('{');
  bool first = true;
  std::set<std::string> shown;
  for (const auto& [key, value] : map) {
    // Compares the repaired form of the key, so two names that differ only in a bad byte count as
    // one. The test comes before the comma is written, so a skipped entry leaves no stray
    // separator.
    if (!shown.insert(text::is_valid_utf8(key) ? key : text::to_valid_utf8(key)).second) continue;
    if (!first) out.push_back(',');
    first = false;
    append_json_text(out, key);
    out.push_back(':');
    append_json_text(out, value);
  }
  out.push_back('}');
}

}  // namespace

std::vector<TagEntry> parse_tags(std::string_view output) {
  // Repaired once for the whole output; the record and field views point into this string, so it
  // must outlive the loop, and each entry copies what it keeps.
  const std::string text = text::to_valid_utf8(output);
  std::vector<TagEntry> tags;
  for_each_record(text, [&](std::string_view record) {
    // git ends each formatted line with a newline after the 0x1E, so from the second record on
    // that newline leads the ref name and has to go before the prefix test.
    const auto fields = record_fields<5>(without_leading_line_ends(record));
    if (!fields) return;
    const auto& f = *fields;  // the subject keeps any further NULs
    const std::string_view ref = f[0];
    if (ref.size() < kTagsPrefix.size() || ref.substr(0, kTagsPrefix.size()) != kTagsPrefix) return;
    TagEntry t;
    t.name = std::string(ref.substr(kTagsPrefix.size()));
    // Field 2 is the id of the object an annotated tag points to and is empty for a lightweight
    // tag, whose own id in field 1 is then used.
    t.sha = std::string(f[2].empty() ? f[1] : f[2]);
    t.time = parse_time_field(f[3]);
    t.summary = std::string(f[4]);
    tags.push_back(std::move(t));
  });
  return tags;
}

std::map<std::string, std::string> parse_upstreams(std::string_view output) {
  std::map<std::string, std::string> upstreams;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    // For a last line without a newline this is one past the size, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t nul = line.find('\0');
    if (nul == std::string_view::npos) continue;
    const std::string_view ref = line.substr(0, nul), upstream = line.substr(nul + 1);
    // The prefix has 11 characters: "refs/heads/dev" (14) gives "dev", while the bare prefix is
    // skipped.
    if (ref.size() <= kHeadsPrefix.size() || ref.substr(0, kHeadsPrefix.size()) != kHeadsPrefix || upstream.empty())
      continue;
    upstreams.insert_or_assign(std::string(ref.substr(kHeadsPrefix.size())), std::string(upstream));
  }
  return upstreams;
}

Result<std::vector<TagEntry>> git_tags(const std::string& root) {
  // The minus sign sorts newest first; parse_tags does not sort again.
  auto out = run_git_text(root, {"for-each-ref", "--sort=-creatordate", std::string(kTagFormat), "refs/tags"});
  if (!out) return out.error();
  return parse_tags(*out);
}

Result<RefInfo> git_ref_info(const std::string& root) {
  // git itself turns %00 into a NUL byte, which cannot occur in a ref name and so separates the
  // two fields without doubt.
  auto branches = run_git_text(root, {"for-each-ref", "--format=%(refname)%00%(upstream:short)", "refs/heads"});
  if (!branches) return branches.error();
  RefInfo info;
  info.upstreams = parse_upstreams(*branches);
  auto remotes = list_remotes(root);
  if (!remotes) return remotes.error();
  // Takes one more git run for each remote. A remote without a usable HEAD ref is just absent from
  // the map and does not fail the call.
  for (const auto& remote : *remotes)
    if (auto branch = remote_default_branch(root, remote)) info.defaults.insert_or_assign(remote, std::move(*branch));
  return info;
}

std::optional<std::string> existing_ref(const std::string& root, const std::optional<std::string>& name) {
  // Unlike qualify_ref this neither trims nor adds a prefix: the caller gives the full ref name.
  // The empty test must precede front().
  if (!name || name->empty() || name->front() == '-') return std::nullopt;
  if (!run_git(root, true, {"show-ref", "--verify", "-q", *name})) return std::nullopt;
  return name;
}

void append_tags_json(std::string& out, const std::vector<TagEntry>& tags) {
  out.push_back('[');
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const TagEntry& t = tags[i];
    append_json_raw(out, i ? ",{\"name\":" : "{\"name\":");
    append_json_text(out, t.name);
    append_json_raw(out, ",\"sha\":");
    append_json_text(out, t.sha);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, t.time);
    append_json_raw(out, ",\"summary\":");
    append_json_text(out, t.summary);
    out.push_back('}');
  }
  out.push_back(']');
}

void append_ref_info_json(std::string& out, const RefInfo& info) {
  append_json_raw(out, "{\"upstreams\":");
  append_text_map(out, info.upstreams);
  append_json_raw(out, ",\"defaults\":");
  append_text_map(out, info.defaults);
  out.push_back('}');
}

}  // namespace ombrix::git
