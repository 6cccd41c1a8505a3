// Reading git's log, tag, upstream, unmerged-entry and short-stat output: any bytes give
// records whose texts are UTF-8 and hold no separator of their own format, and the writers
// turn them into JSON that reads back as the same values. Every reader takes the same input.
#include <cstdint>
#include <set>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "git/commit_log.h"
#include "git/refs_info.h"
#include "git/revision_compare.h"
#include "text/utf8.h"

namespace {

bool clean(const std::string& s, char separator) {
  return ombrix::text::is_valid_utf8(s) && s.find(separator) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto rows = git::parse_graph_log(bytes);
  std::string written;
  git::append_graph_commits_json(written, rows);
  auto parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK_MSG(parsed.is_array() && parsed.size() == rows.size(), fuzz::shown(written));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& c = rows[i];
    for (const std::string* s : {&c.sha, &c.short_id, &c.author, &c.email, &c.summary}) {
      FUZZ_CHECK(clean(*s, '\0') && clean(*s, '\x1e'));
    }
    FUZZ_CHECK(c.summary.empty() || (c.summary.back() != '\n' && c.summary.back() != '\r'));
    for (const auto& p : c.parents) FUZZ_CHECK(!p.empty() && p.find(' ') == std::string::npos);
    for (const auto& r : c.refs) FUZZ_CHECK(!r.empty() && r.find(", ") == std::string::npos);
    FUZZ_CHECK(!c.stash);
    FUZZ_CHECK(parsed[i]["sha"] == c.sha && parsed[i]["summary"] == c.summary && parsed[i]["time"] == c.time);
    FUZZ_CHECK(parsed[i]["parents"] == c.parents && parsed[i]["refs"] == c.refs);
  }

  auto summaries = git::parse_commit_summaries(bytes);
  for (const auto& s : summaries) FUZZ_CHECK(clean(s.sha, '\0') && clean(s.short_id, '\0') && clean(s.summary, '\n'));
  written.clear();
  git::append_commit_summaries_json(written, summaries);
  parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK(parsed.is_array() && parsed.size() == summaries.size());

  auto tags = git::parse_tags(bytes);
  for (const auto& t : tags) FUZZ_CHECK(clean(t.name, '\0') && clean(t.sha, '\0') && clean(t.summary, '\x1e'));
  written.clear();
  git::append_tags_json(written, tags);
  parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK(parsed.is_array() && parsed.size() == tags.size());

  git::RefInfo info;
  info.upstreams = git::parse_upstreams(bytes);
  for (const auto& [branch, upstream] : info.upstreams) FUZZ_CHECK(!branch.empty() && !upstream.empty());
  written.clear();
  git::append_ref_info_json(written, info);
  parsed = Json::parse(written, nullptr, false);
  // One member per name as the page reads it (bad bytes as U+FFFD).
  std::set<std::string> shown;
  for (const auto& [branch, upstream] : info.upstreams) shown.insert(text::to_valid_utf8(branch));
  FUZZ_CHECK_MSG(parsed.is_object() && parsed["upstreams"].size() == shown.size(), fuzz::shown(written));

  for (const auto& p : git::unmerged_paths(bytes)) FUZZ_CHECK(p.find('\0') == std::string::npos);
  (void)git::shortstat_count(bytes, "insertion");
  (void)git::parse_count(bytes);
  return 0;
}
