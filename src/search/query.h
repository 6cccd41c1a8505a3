// The query record of folder search, Replace in Files and the live pattern check, and how it
// is read from the page's JSON: every key but `preserveCase` is required, unknown keys are
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::search {

struct SearchQuery {
  std::string pattern;
  bool is_regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  bool multiline = false;
  bool dot_all = false;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool respect_gitignore = true;
  std::uint64_t max_results = 0;
  bool preserve_case = false;
};

// The command table's reader for the record (found by argument-dependent lookup); the error
// names the field.
Status read_record(const Json& value, SearchQuery& out);

}  // namespace ombrix::search
