// Writing the git records' answers as JSON text directly: a list of thousands of changed
// files or stashes costs more as a tree of JSON values than git takes to print it.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_writer.h"
#include "text/utf8.h"

namespace ombrix::git {

// A text as a JSON string; bytes that are not UTF-8 (a root path may hold any) as U+FFFD.
inline void append_json_text(std::string& out, std::string_view s) {
  if (text::is_valid_utf8(s)) append_json_string(out, s);
  else append_json_string(out, text::to_valid_utf8(s));
}

inline void append_json_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// `"key":` for the member names of the records, which never need escaping.
inline void append_json_key(std::string& out, std::string_view key) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

}  // namespace ombrix::git
