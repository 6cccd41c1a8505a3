// Large-file search: the first matches of a query in document order, with a count of all
// of them. Unedited UTF-8 documents of 32 MiB and more whose query cannot match a line
// break are searched in parallel chunks; every other document is walked block by block
// through its piece table; UTF-16 documents line by line on their decoded text. Whatever
// the path, a line-safe query gets the same answer.
#pragma once

#include "bigfile/big_doc.h"
#include "bigfile/cancel.h"
#include "bigfile/scan/chunk_scan.h"
#include "bigfile/scan/match_block.h"
#include "bigfile/search/matcher.h"
#include "common/result.h"

namespace ombrix::bigfile {

enum class ScanPath { Sequential, Parallel, Utf16 };

struct BigSearchResult {
  std::vector<BigMatch> matches;
  std::uint64_t total = 0;
  bool truncated = false;
  ScanPath path = ScanPath::Sequential;  // how the answer was found (not sent)
};

// The parallel scans' test on the document (the query's own test is the caller's).
// The caller holds the document's read or write lock.
bool can_scan_in_parallel(const BigDoc& doc, const ScanSettings& settings, bool working_copy_allowed);

// The body of `big_search`. Answers "cancelled" when the token fires.
Result<BigSearchResult> search_document(const DocGuard& guard, const BigSearchArgs& query, const CancelToken& cancel,
                                        const ScanSettings& settings = {});

}  // namespace ombrix::bigfile
