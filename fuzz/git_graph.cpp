// Reading the commit graph's git output: a commit's details, the ref list the history search
// filters, and the stash rows put among a page's rows. Any bytes give records whose texts are
// UTF-8, whose writer makes JSON that reads back as the same values, and pages whose every
// stash stands directly above its base.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "git/commit_detail.h"
#include "git/graph.h"
#include "git/stash.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  ombrix::fuzz::FuzzInput in(data, size);
  const std::size_t query_size = in.byte() % 8;
  std::string query;
  for (std::size_t i = 0; i < query_size; ++i) query.push_back(static_cast<char>(in.byte()));
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto d = git::parse_commit_detail(bytes)) {
    for (const std::string* s : {&d->sha, &d->author, &d->email, &d->committer, &d->committer_email, &d->message}) {
      FUZZ_CHECK(text::is_valid_utf8(*s));
    }
    FUZZ_CHECK(d->message.empty() || (d->message.back() != '\n' && d->message.back() != ' '));
    for (const auto& p : d->parents) FUZZ_CHECK(!p.empty() && p.find(' ') == std::string::npos);
    std::string written;
    git::append_commit_detail_json(written, *d);
    auto parsed = Json::parse(written, nullptr, false);
    FUZZ_CHECK_MSG(parsed.is_object() && parsed["message"] == d->message && parsed["parents"] == d->parents &&
                       parsed["time"] == d->time && parsed["commitTime"] == d->commit_time,
                   fuzz::shown(written));
  }

  const std::string listed = text::to_valid_utf8(bytes);
  auto names = git::matching_ref_names(listed, query, 3);
  FUZZ_CHECK(names.size() <= 3);
  for (const auto& n : names) {
    FUZZ_CHECK(n.size() > 4 && !n.ends_with("/HEAD") && n.find('\n') == std::string::npos);
    FUZZ_CHECK(n.starts_with("refs/heads/") || n.starts_with("refs/remotes/") || n.starts_with("refs/tags/"));
  }

  auto rows = git::parse_graph_log(bytes);
  auto stashes = git::parse_stash_list(bytes);
  std::size_t placed = 0;
  for (const auto& s : stashes)
    for (const auto& r : rows) placed += r.sha == s.base;
  auto page = git::with_stash_rows(rows, stashes);
  FUZZ_CHECK(page.size() == rows.size() + placed);
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (!page[i].stash) continue;
    std::size_t below = i + 1;
    while (below < page.size() && page[below].stash) ++below;
    FUZZ_CHECK(below < page.size() && page[i].parents.size() == 1 && page[below].sha == page[i].parents[0]);
  }
  return 0;
}
