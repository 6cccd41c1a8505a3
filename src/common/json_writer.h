// A small JSON writer for hot answers (pages of lines, folder listings): nlohmann builds a
// tree per value, which costs more than the answer itself.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ombrix {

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

// Whether eight bytes may hold one that a JSON string escapes (below 0x20, '"' or '\\').
// Never false when one does; bytes from 0x80 up (UTF-8) never count: `~x` masks them out.
inline bool may_need_json_escape(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const std::uint64_t quotes = x ^ (kOnes * '"'), slashes = x ^ (kOnes * '\\');
  const std::uint64_t t = ((x - kOnes * 0x20) & ~x) | ((quotes - kOnes) & ~quotes) | ((slashes - kOnes) & ~slashes);
  return (t & kHighs) != 0;
}

// Appends `s` (valid UTF-8) as a JSON string literal. Runs without an escape are skipped
// eight bytes at a time and copied whole: terminal output and file texts are mostly such runs.
inline void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      if (!may_need_json_escape(x)) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(p + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    ++i;
  }
  out.append(p + run, n - run);
  out.push_back('"');
}

inline void append_json_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

inline void append_json_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

}  // namespace ombrix
