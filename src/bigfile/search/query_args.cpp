/*
 * Reads a search query from JSON in either of its two shapes into the same record. Both readers
 * stop at the first value that fails and return its error, so the record may be partly filled then
 * and should not be used.
 */
#include "bigfile/search/query_args.h"

#include "rpc/args.h"

namespace ombrix::bigfile {
namespace {

constexpr const char* kRecord = "struct BigSearchArgs";

// preserveCase may be absent or null: both mean off.
Status read_flag_or_off(const Json& value, bool& out) {
  if (value.is_null()) {
    out = false;
    return {};
  }
  return rpc::detail::read_value(value, out);
}

Status read_array(const Json& a, BigSearchArgs& out) {
  // Five elements end at dotAll, a sixth is maxResults and a seventh preserveCase; four or eight
  // are refused before anything is read.
  if (a.size() < 5 || a.size() > 7)
    return make_error("invalid length " + std::to_string(a.size()) + ", expected " + kRecord + " with 7 elements");
  if (auto s = rpc::detail::read_value(a[0], out.pattern); !s) return s;
  if (auto s = rpc::detail::read_value(a[1], out.is_regex); !s) return s;
  if (auto s = rpc::detail::read_value(a[2], out.case_sensitive); !s) return s;
  if (auto s = rpc::detail::read_value(a[3], out.whole_word); !s) return s;
  if (auto s = rpc::detail::read_value(a[4], out.dot_all); !s) return s;
  // The optional fields are reset first, so a five-element array does not keep a limit or flag
  // already in the record.
  out.max_results.reset();
  if (a.size() > 5)
    if (auto s = rpc::detail::read_value(a[5], out.max_results); !s) return s;
  out.preserve_case = false;
  if (a.size() > 6)
    if (auto s = read_flag_or_off(a[6], out.preserve_case); !s) return s;
  return {};
}

}  // namespace

Status read_record(const Json& value, BigSearchArgs& out) {
  if (value.is_array()) return read_array(value, out);
  if (!value.is_object()) return rpc::detail::type_error(value, kRecord);
  if (auto s = rpc::read_member(value, "pattern", out.pattern); !s) return s;
  if (auto s = rpc::read_member(value, "isRegex", out.is_regex); !s) return s;
  if (auto s = rpc::read_member(value, "caseSensitive", out.case_sensitive); !s) return s;
  if (auto s = rpc::read_member(value, "wholeWord", out.whole_word); !s) return s;
  if (auto s = rpc::read_member(value, "dotAll", out.dot_all); !s) return s;
  if (auto s = rpc::read_member(value, "maxResults", out.max_results); !s) return s;
  out.preserve_case = false;
  // Looked up by hand instead of through read_member, because a missing key is allowed here and
  // leaves the flag off.
  if (auto it = value.find("preserveCase"); it != value.end())
    if (auto s = read_flag_or_off(*it, out.preserve_case); !s) return s;
  return {};
}

}  // namespace ombrix::bigfile
