// Writing the git records' answers as JSON text directly: a list of thousands of changed
// files or stashes costs more as a tree of JSON values than git takes to print it.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_writer.h"
#include "text/utf8.h"

namespace ombrix::git {

// A text as a JSON string; bytes that are not UTF-8 (a root path may hold any) as U+FFFD.
// Most texts (ids, ASCII paths) need neither escapes nor a UTF-8 check and are copied whole.
inline void append_json_text(std::string& out, std::string_view s) {
  if (is_plain_json_ascii(s)) {
    const std::size_t at = out.size();
    out.resize(at + s.size() + 2);
    char* p = out.data() + at;
    p[0] = '"';
    std::memcpy(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
  } else if (text::is_valid_utf8(s)) {
    append_json_string(out, s);
  } else {
    append_json_string(out, text::to_valid_utf8(s));
  }
}

// A list of texts as a JSON array of strings.
inline void append_json_texts(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    append_json_text(out, items[i]);
  }
  out.push_back(']');
}

inline void append_json_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The punctuation and member names between a record's values, such as `,"rel":`, which
// never need escaping.
inline void append_json_raw(std::string& out, std::string_view raw) { out.append(raw); }

}  // namespace ombrix::git
