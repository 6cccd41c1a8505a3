// The query record of search, Replace All and filters, as the interface sends it: a JSON
// object with named keys, or an array holding the same values in order (five to seven).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::bigfile {

struct BigSearchArgs {
  std::string pattern;
  bool is_regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  bool dot_all = false;
  std::optional<std::uint64_t> max_results;
  bool preserve_case = false;
};

// The command table's reader for the record (found by argument-dependent lookup).
Status read_record(const Json& value, BigSearchArgs& out);

}  // namespace ombrix::bigfile
