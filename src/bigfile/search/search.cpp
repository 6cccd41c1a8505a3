/*
 * Answers a query over one document by one of three routes: chunks of the mapped base scanned in
 * parallel, blocks from walk_blocks matched as bytes, or blocks matched as decoded UTF-16 lines.
 * search_document builds the matcher, picks the route, and starts over sequentially when the
 * parallel scan reports that it could not finish. The walked routes carry one tally and a running
 * line number from block to block. The parallel route gives each chunk its own tally and joins
 * them in its merge step.
 */
#include "bigfile/search/search.h"

#include "bigfile/search/walk.h"

namespace ombrix::bigfile {
namespace {

struct ChunkMatches {
  std::vector<BigMatch> matches;  // lines counted from the chunk's first whole line
  std::uint64_t lines = 0;
  std::uint64_t count = 0;
};

Result<BigSearchResult> search_parallel(const BigDoc& doc, const Matcher& matcher, std::uint64_t limit,
                                        const CancelToken& cancel, const ScanSettings& settings, bool& failed) {
  BigSearchResult result;
  result.path = ScanPath::Parallel;
  // Written by merge and read by the jobs; a limit of zero starts it true, so such a search only
  // counts.
  std::atomic<bool> list_full{limit == 0};
  const std::uint8_t nl = doc.newline_byte;
  std::uint64_t lines_before = 0;
  ChunkJobFactory<ChunkMatches> make_job = [&]() -> ChunkJob<ChunkMatches> {
    // Matching writes to the scratch, so each job made gets its own; the shared pointer keeps it
    // alive as long as the job.
    auto scratch = std::make_shared<query::MatchScratch>(*matcher.regex);
    return [&, scratch](const std::uint8_t* data, std::size_t n, std::uint64_t) -> Result<ChunkMatches> {
      ChunkMatches out;
      if (n == 0) return out;
      SearchTally tally;
      // A chunk cannot know how many matches the chunks before it will list, so it gathers up to
      // the full limit and merge drops the surplus.
      tally.limit = list_full.load() ? 0 : limit;
      // Once the list is full no later chunk lists a match, so their line counts are never
      // used: a count-only search skips that pass.
      if (tally.limit > 0) out.lines = count_byte(data, n, nl) + (data[n - 1] != nl ? 1 : 0);
      auto r = match_block(BlockMatcher{matcher, *scratch, cancel}, data, n, LineNo(0), nl, tally);
      if (!r) return r.error();
      out.matches = std::move(tally.matches);
      out.count = tally.total;
      return out;
    };
  };
  std::function<bool(std::uint64_t, ChunkMatches&&)> merge = [&](std::uint64_t, ChunkMatches&& chunk) {
    for (auto& m : chunk.matches) {
      if (result.matches.size() >= limit) break;
      m.line = LineNo(m.line.value + lines_before);
      result.matches.push_back(std::move(m));
    }
    result.total += chunk.count;
    if (result.matches.size() >= limit) list_full.store(true);
    lines_before += chunk.lines;
    if (result.total > MATCH_COUNT_CAP) {
      // One above the cap stands for "more than the cap"; returning false stops the scan, and
      // Stopped is then handled like Done.
      result.total = MATCH_COUNT_CAP + 1;
      return false;
    }
    return true;
  };
  ScanOutcome outcome = scan_chunks<ChunkMatches>(*doc.map, doc.base_len, nl, settings, cancel, make_job, merge);
  switch (outcome.end) {
    case ScanEnd::Cancelled: return make_error(kCancelledText);
    case ScanEnd::JobFailed:
    case ScanEnd::WriteFailed: return make_error(outcome.error);
    // Kept apart from the errors above: the flag tells the caller to discard this partial result
    // and walk the document instead.
    case ScanEnd::Failed: failed = true; return result;
    case ScanEnd::Done:
    case ScanEnd::Stopped: break;
  }
  result.truncated = result.total > result.matches.size();
  return result;
}

}  // namespace

bool can_scan_in_parallel(const BigDoc& doc, const ScanSettings& settings, bool working_copy_allowed) {
  return doc.encoding == "UTF-8" && is_unedited(doc) && doc.base_len >= settings.parallel_min_bytes && doc.map &&
         doc.map->length() >= doc.base_len && (working_copy_allowed || !doc.working_copy);
}

Result<BigSearchResult> search_document(const DocGuard& guard, const BigSearchArgs& query, const CancelToken& cancel,
                                        const ScanSettings& settings) {
  const BigDoc& doc = guard.doc();
  if (auto s = check_base(doc); !s) return s.error();
  const std::uint64_t limit = query.max_results.value_or(DEFAULT_MAX_RESULTS);
  auto built = build_matcher(query.pattern, query.is_regex, query.case_sensitive, query.whole_word, query.dot_all,
                             doc.newline_byte);
  if (!built) return built.error();
  const Matcher& matcher = *built;
  query::MatchScratch scratch(*matcher.regex);
  const BlockMatcher block_matcher{matcher, scratch, cancel};

  SearchTally tally;
  tally.limit = limit;
  // The sink can only answer go on or stop, so an error's text leaves the walk through here.
  std::optional<std::string> failure;
  BigSearchResult result;

  if (doc.kind != TextKind::Bytes) {
    result.path = ScanPath::Utf16;
    std::uint64_t stream_pos = 0;
    LineNo line;
    auto walked = walk_blocks(doc, [&](const std::uint8_t* data, std::size_t n) {
      auto r = match_utf16_lines(block_matcher, data, n, doc.kind, doc.newline_byte, stream_pos, line, tally);
      if (!r) failure = r.message();
      return r && *r;
    });
    if (!walked) return walked.error();
  } else {
    // A match able to cross a line break could straddle two chunks and be missed, so such queries
    // take the sequential walk.
    if (can_scan_in_parallel(doc, settings, false) && !query.dot_all && is_line_safe(query.pattern, query.is_regex)) {
      bool failed = false;
      auto parallel = search_parallel(doc, matcher, limit, cancel, settings, failed);
      if (!parallel || !failed) return parallel;
    }
    result.path = ScanPath::Sequential;
    LineNo line;
    auto walked = walk_blocks(doc, [&](const std::uint8_t* data, std::size_t n) {
      auto r = match_block(block_matcher, data, n, line, doc.newline_byte, tally);
      if (!r) {
        failure = r.message();
        return false;
      }
      line = LineNo(line.value + count_byte(data, n, doc.newline_byte));
      return *r;
    });
    if (!walked) return walked.error();
  }
  // Tested before the recorded failure, so a cancelled search answers "cancelled" whatever stopped
  // the walk.
  if (cancel.cancelled()) return make_error(kCancelledText);
  if (failure) return make_error(*failure);
  if (tally.total > MATCH_COUNT_CAP) tally.total = MATCH_COUNT_CAP + 1;
  result.matches = std::move(tally.matches);
  result.total = tally.total;
  result.truncated = result.total > result.matches.size();
  return result;
}

}  // namespace ombrix::bigfile
