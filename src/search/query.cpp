/*
 * Fills a search query from a JSON object one member at a time and stops at the first one that
 * fails.
 */
#include "search/query.h"

#include "rpc/args.h"

namespace ombrix::search {

// On failure `out` keeps the members read before the fault, so the caller must not use it then.
// With several faults, the order of the reads decides which one is reported.
Status read_record(const Json& value, SearchQuery& out) {
  if (!value.is_object()) return rpc::detail::type_error(value, "struct SearchQuery");
  std::optional<bool> preserve;
  if (auto s = rpc::read_member(value, "pattern", out.pattern); !s) return s;
  if (auto s = rpc::read_member(value, "isRegex", out.is_regex); !s) return s;
  if (auto s = rpc::read_member(value, "caseSensitive", out.case_sensitive); !s) return s;
  if (auto s = rpc::read_member(value, "wholeWord", out.whole_word); !s) return s;
  if (auto s = rpc::read_member(value, "multiline", out.multiline); !s) return s;
  if (auto s = rpc::read_member(value, "dotAll", out.dot_all); !s) return s;
  if (auto s = rpc::read_member(value, "include", out.include); !s) return s;
  if (auto s = rpc::read_member(value, "exclude", out.exclude); !s) return s;
  if (auto s = rpc::read_member(value, "respectGitignore", out.respect_gitignore); !s) return s;
  if (auto s = rpc::read_member(value, "maxResults", out.max_results); !s) return s;
  // Read through an optional, so that a missing key becomes false instead of an error.
  if (auto s = rpc::read_member(value, "preserveCase", preserve); !s) return s;
  out.preserve_case = preserve.value_or(false);
  return {};
}

}  // namespace ombrix::search
