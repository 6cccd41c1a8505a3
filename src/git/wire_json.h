// Writing the git records' answers as JSON text directly: a list of thousands of changed
// files or stashes costs more as a tree of JSON values than git takes to print it.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/json_writer.h"
#include "text/utf8.h"

namespace ombrix::git {

// Whether a text is plain ASCII that a JSON string holds as it is: no control character, no
// '"', no '\\', nothing from 0x80 up. Eight bytes at a time: with every byte below 0x80, a
// subtraction that underflows a byte (one below 0x20, or a '"' or '\\' turned into 0 by the
// XOR) sets that byte's high bit, and can borrow only from a byte that already did.
inline bool is_plain_json_ascii(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    std::uint64_t t = x | (x - kOnes * 0x20) | ((x ^ (kOnes * '"')) - kOnes) | ((x ^ (kOnes * '\\')) - kOnes);
    if (t & kHighs) return false;
  }
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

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

inline void append_json_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The punctuation and member names between a record's values, such as `,"rel":`, which
// never need escaping.
inline void append_json_raw(std::string& out, std::string_view raw) { out.append(raw); }

}  // namespace ombrix::git
