/*
 * Turns the JSON of a search request into a SearchQuery. Both read_record overloads go through
 * read_query with a Form that picks the keys; an array in the large-document form goes on to
 * read_array, and each successful path ends in read_preserve_case. The first value that cannot be
 * read ends the call with its error, and fields read before it stay written, so `out` counts only
 * on success.
 */
#include "query/search_query.h"

#include "rpc/args.h"

namespace ombrix::query {
namespace {

using rpc::read_member;
using rpc::detail::read_value;

enum class Form { Folder, LargeDocument };

constexpr const char* record_name(Form form) {
  return form == Form::Folder ? "struct SearchQuery" : "struct BigSearchArgs";
}

// `preserveCase` may be absent or null in both forms: both mean off.
Status read_preserve_case(const Json& value, SearchQuery& out) {
  std::optional<bool> preserve;
  if (value.is_object()) {
    if (auto s = read_member(value, "preserveCase", preserve); !s) return s;
  } else if (value.size() > 6) {
    // Seventh value of the array: with five or six values `preserve` stays empty and the option is
    // off.
    if (auto s = read_value(value[6], preserve); !s) return s;
  }
  out.preserve_case = preserve.value_or(false);
  return {};
}

// The large-document form's array: the values of its keys in order, the last two optional.
Status read_array(const Json& a, SearchQuery& out) {
  // Checked before any index is used. Four values answer "invalid length 4, expected struct
  // BigSearchArgs with 7 elements".
  if (a.size() < 5 || a.size() > 7)
    return make_error("invalid length " + std::to_string(a.size()) + ", expected " +
                      record_name(Form::LargeDocument) + " with 7 elements");
  if (auto s = read_value(a[0], out.pattern); !s) return s;
  if (auto s = read_value(a[1], out.is_regex); !s) return s;
  if (auto s = read_value(a[2], out.case_sensitive); !s) return s;
  if (auto s = read_value(a[3], out.whole_word); !s) return s;
  if (auto s = read_value(a[4], out.dot_all); !s) return s;
  // With five values nothing below writes this field, so a limit already in `out` would otherwise
  // survive.
  out.max_results.reset();
  if (a.size() > 5)
    if (auto s = read_value(a[5], out.max_results); !s) return s;
  return read_preserve_case(a, out);
}

// The keys in the order each form's record declares them, so that the first fault found is
// the one a reader of that record expects.
Status read_query(const Json& value, Form form, SearchQuery& out) {
  // An array in the folder form falls through to the type error below.
  if (form == Form::LargeDocument && value.is_array()) return read_array(value, out);
  if (!value.is_object()) return rpc::detail::type_error(value, record_name(form));
  const bool folder = form == Form::Folder;
  if (auto s = read_member(value, "pattern", out.pattern); !s) return s;
  if (auto s = read_member(value, "isRegex", out.is_regex); !s) return s;
  if (auto s = read_member(value, "caseSensitive", out.case_sensitive); !s) return s;
  if (auto s = read_member(value, "wholeWord", out.whole_word); !s) return s;
  if (folder)
    if (auto s = read_member(value, "multiline", out.multiline); !s) return s;
  if (auto s = read_member(value, "dotAll", out.dot_all); !s) return s;
  if (folder) {
    if (auto s = read_member(value, "include", out.include); !s) return s;
    if (auto s = read_member(value, "exclude", out.exclude); !s) return s;
    if (auto s = read_member(value, "respectGitignore", out.respect_gitignore); !s) return s;
    // Read through a plain integer because the key is required here; reading into the optional
    // field would let a missing limit pass as none.
    std::uint64_t max = 0;
    if (auto s = read_member(value, "maxResults", max); !s) return s;
    out.max_results = max;
  } else {
    if (auto s = read_member(value, "maxResults", out.max_results); !s) return s;
  }
  return read_preserve_case(value, out);
}

}  // namespace

Status read_record(const Json& value, SearchQuery& out) { return read_query(value, Form::Folder, out); }

Status read_record(const Json& value, BigSearchArgs& out) { return read_query(value, Form::LargeDocument, out); }

}  // namespace ombrix::query
