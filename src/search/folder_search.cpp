#include "search/folder_search.h"

#include <time.h>

#include <limits>

#include "common/trim.h"
#include "search/match_sink.h"
#include "search/matcher.h"
#include "search/searcher.h"
#include "text/utf8.h"
#include "walk/walker.h"

namespace ombrix::search {
namespace {

// The batch interval is checked at every record; the coarse clock answers that in a few
// nanoseconds (steady_clock reads the time stamp counter each time), and its few
// milliseconds of granularity do not matter against 100 ms.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<CoarseClock>;
  static time_point now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return time_point(duration(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec));
  }
};
using Clock = CoarseClock;

Result<walk::Overrides> build_overrides(const SearchQuery& q) {
  walk::Overrides set;
  bool any_include = false;
  for (const auto& raw : q.include) {
    std::string_view glob = trim_blanks(raw);
    if (glob.empty()) continue;
    if (auto s = set.add(glob); !s) return make_error("bad include glob '" + std::string(glob) + "': " + s.message());
    any_include = true;
  }
  for (const auto& raw : q.exclude) {
    std::string_view glob = trim_blanks(raw);
    if (glob.empty()) continue;
    if (auto s = set.add("!" + std::string(glob)); !s)
      return make_error("bad exclude glob '" + std::string(glob) + "': " + s.message());
  }
  if (!any_include)
    for (auto fixed : walk::kFixedExcludes) (void)set.add(fixed);
  return set;
}

class Batcher {
 public:
  explicit Batcher(SearchOutput& out) : out_(out), last_(Clock::now()) { batch_.reserve(kBatchSize); }
  void append(SearchMatch&& m) {
    batch_.push_back(std::move(m));
    Clock::time_point now = Clock::now();
    if (batch_.size() >= kBatchSize || now - last_ >= kBatchInterval) {
      send();
      last_ = now;
    }
  }
  void send() {
    if (batch_.empty()) return;
    out_.results(std::move(batch_));
    batch_ = {};
    batch_.reserve(kBatchSize);  // filled again record by record: no regrowth on the way
  }

 private:
  SearchOutput& out_;
  std::vector<SearchMatch> batch_;
  Clock::time_point last_;
};

}  // namespace

Result<SearchSummary> search_files(const SearchJob& job, SearchOutput& output) {
  if (job.roots.empty()) return make_error("no search roots");
  auto matcher = build_search_matcher(job.query);
  if (!matcher) return make_error(single_line_error(matcher.message()));
  auto overrides = build_overrides(job.query);
  if (!overrides) return overrides.error();
  // The command's record always carries a limit; a query built without one has none.
  const std::uint64_t max_results = job.query.max_results.value_or(std::numeric_limits<std::uint64_t>::max());

  query::MatchScratch scratch(*matcher->regex);
  FileSearch how;
  how.matcher = &*matcher;
  how.scratch = &scratch;
  how.multiline = job.query.multiline;
  how.cancel = job.cancel.get();
  std::vector<std::uint8_t> line_buffer;
  how.line_buffer = &line_buffer;

  walk::WalkOptions options;
  options.ignore_files = job.query.respect_gitignore;
  options.overrides = &*overrides;
  options.override_root = job.roots.front();

  SearchSummary summary;
  summary.search_id = job.search_id;
  std::uint64_t total = 0;
  Batcher batcher(output);
  SinkShared shared;
  shared.total = &total;
  shared.max_results = max_results;
  shared.append = [&](SearchMatch&& m) { batcher.append(std::move(m)); };

  auto visit = [&](const walk::WalkEntry& e) {
    if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
      summary.cancelled = true;
      return walk::Visit::Stop;
    }
    if (total >= max_results) return walk::Visit::Stop;
    if (e.kind != walk::EntryKind::File) return walk::Visit::Continue;
    ++summary.files_searched;
    std::string file(e.path);
    std::string path_text = text::to_valid_utf8(e.path);
    MatchSink sink(path_text, file, *matcher->regex, scratch, shared);
    auto outcome = search_file(file, how, sink);
    // A file that cannot be read, or whose matching hit the engine's limits, is passed over;
    // what it gave before stands.
    if (sink.capped() || (outcome && outcome->too_large_for_multiline)) summary.capped_paths.push_back(std::move(path_text));
    return walk::Visit::Continue;
  };
  for (const auto& root : job.roots)
    if (!walk::walk_tree(root, options, visit)) break;
  batcher.send();
  summary.matches = total;
  summary.truncated = summary.matches >= max_results;
  return summary;
}

}  // namespace ombrix::search
