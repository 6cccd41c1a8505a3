// The records a folder search reports: one match, and the summary that ends the search.
// Lines are 1-based and counted by LF; columns and lengths are UTF-16 code units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"

namespace ombrix::search {

struct SearchMatch {
  // The file's path as shown, one copy shared by the records of the file.
  std::shared_ptr<const std::string> path;
  std::uint64_t line = 0;
  std::uint64_t col = 0;
  std::uint64_t len = 0;
  std::string preview;
  std::uint64_t preview_col = 0;
  bool preview_cut = false;
};

struct SearchSummary {
  std::uint32_t search_id = 0;
  std::uint64_t files_searched = 0;
  std::uint64_t matches = 0;
  bool truncated = false;
  bool cancelled = false;
  std::vector<std::string> capped_paths;
};

// The wire forms, keys in their fixed order.
Json to_json(const SearchMatch& match);
Json to_json(const SearchSummary& summary);

}  // namespace ombrix::search
