// The query record that every search reads: the large-document commands (search, Replace
// All, filters) and the folder-wide ones (Find in Files, Replace in Files, the live pattern
// check). One record, read in one of two forms, because the two families take it with
// different required keys:
//   `SearchQuery`    (search_start, replace_in_files): an object; every key but
//                    `preserveCase` required, `maxResults` a number.
//   `BigSearchArgs`  (big_search, big_replace_all, big_filter): an object or an array of
//                    the same values in order (five to seven); `maxResults` and
//                    `preserveCase` optional, null meaning absent; the folder keys unused.
// Keys other than the record's are ignored in both forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::query {

struct SearchQuery {
  // What a match is: the same in every search.
  std::string pattern;
  bool is_regex = false;
  bool case_sensitive = false;
  bool whole_word = false;
  // Folder search: the whole file is one text (true) or each line is matched alone.
  bool multiline = false;
  bool dot_all = false;
  // Folder search: the walk.
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  bool respect_gitignore = true;
  // The most matches listed. Always present in the folder form; none in the large-document
  // form means the command's default.
  std::optional<std::uint64_t> max_results;
  // Replace All and Replace in Files re-case each replacement after the matched text.
  bool preserve_case = false;
};

// The same record as the large-document commands read it (see above): a type of its own
// only so that the command table picks that form.
struct BigSearchArgs : SearchQuery {};

// The command table's readers (found by argument-dependent lookup); errors name the field
// ("missing field `maxResults`") or the record ("expected struct BigSearchArgs").
Status read_record(const Json& value, SearchQuery& out);
Status read_record(const Json& value, BigSearchArgs& out);

}  // namespace ombrix::query
