// A folder search from start to summary: the matcher and the override globs are built (any
// fault ends the search before a file is read), the roots are walked one after another, and
// every regular file the walk admits is searched. Matches leave in batches of 200, or sooner
// when 100 ms passed since the last batch; the last batch goes before the summary.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "search/matcher.h"
#include "search/search_match.h"

namespace ombrix::search {

inline constexpr std::size_t kBatchSize = 200;
inline constexpr std::chrono::milliseconds kBatchInterval{100};

class SearchOutput {
 public:
  virtual ~SearchOutput() = default;
  virtual void results(std::vector<SearchMatch>&& batch) = 0;
};

struct SearchJob {
  std::uint32_t search_id = 0;
  std::vector<std::string> roots;
  SearchQuery query;
  std::shared_ptr<std::atomic<bool>> cancel;  // may be null: never cancelled
};

// The summary, or the text of a fault found before the walk began ("no search roots", the
// pattern's one-line error, "bad include glob '{glob}': {fault}", ...).
Result<SearchSummary> search_files(const SearchJob& job, SearchOutput& output);

}  // namespace ombrix::search
