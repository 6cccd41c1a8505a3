// Line filters: the set of lines of a large document that match a query (or, inverted,
// that do not), computed once and kept per document, paged by rank, and extended in place
// when follow mode finds lines appended to the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rpc/app_state.h"
#include "bigfile/big_doc.h"
#include "bigfile/cancel.h"
#include "bigfile/lineset/line_set.h"
#include "bigfile/scan/chunk_scan.h"
#include "bigfile/search/matcher.h"
#include "bigfile/units.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t kMaxFilterPageLines = 1000;

class BigFilter {
 public:
  std::string pattern;
  bool is_regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  bool invert = false;
  LineSet lines;
  LineNo last_line;              // the document's last line when computed or last extended
  ByteOffset last_line_start;    // where that line starts in the base file
};

// Marks the lines of `run` (whole lines, the first numbered `first`) that hold a match: one
// search per line at most. With invert, the lines between matching lines are marked instead,
// `next` being the first line not yet accounted for. Answers (the line at the stop, the stop
// position).
struct RunStop {
  std::uint64_t line;
  std::size_t pos;
};
Result<RunStop> filter_line_run(const Matcher& matcher, query::MatchScratch& scratch, const CancelToken& cancel,
                                const std::uint8_t* run, std::size_t n, std::uint8_t newline, std::uint64_t first,
                                bool invert, std::uint64_t& next, LineSet& set);

enum class FilterPath { Parallel, Sequential, PieceWalk };

struct FilterOutcome {
  std::shared_ptr<BigFilter> filter;
  FilterPath path = FilterPath::Sequential;  // how it was computed (not sent)
};

// The filter of a document.
Result<FilterOutcome> compute_filter(const DocGuard& guard, const BigSearchArgs& query, bool invert,
                                     const CancelToken& cancel, const ScanSettings& settings = {});

// The whole of `big_filter`: computes the filter and, still under the document's read
// lock (so follow mode cannot extend an older one in between), stores it.
Result<std::uint64_t> big_filter(rpc::AppState& state, const DocGuard& guard, const BigSearchArgs& query, bool invert,
                                 const CancelToken& cancel, const ScanSettings& settings = {});

struct FilterPage {
  std::uint64_t total = 0;
  std::vector<std::pair<LineNo, std::string>> lines;
};

// At most 1000 selected lines from rank `start`, and at most PAGE_BYTE_LIMIT of text in
// all (the line in which the limit falls is cut). The filter table is locked only to find
// the filter.
Result<FilterPage> big_filter_lines(rpc::AppState& state, const DocGuard& guard, std::uint64_t start, std::uint64_t count);

// Removes the document's filter, if any.
void big_filter_clear(rpc::AppState& state, rpc::Id id);

// The document's filter, if it has one (the table is locked for the lookup only).
std::shared_ptr<BigFilter> find_filter(rpc::AppState& state, rpc::Id id);

// Brings the filter over lines appended to the file (follow mode, under the document's
// write lock, its piece table already extended).
Status extend_filter(const DocWrite& guard, BigFilter& filter);

}  // namespace ombrix::bigfile
