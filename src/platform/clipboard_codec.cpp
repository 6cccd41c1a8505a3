/*
 * Converts lists of file paths to and from clipboard forms: a binary block of UTF-16 names behind
 * a 20-byte header, a four-byte copy-or-cut value, and two text forms made of file URIs. The
 * binary forms share the little-endian helpers, the text forms share file_uri and
 * path_of_file_uri. Decoders check lengths before reading; most refuse malformed input as a whole,
 * while decode_uri_list drops just the bad lines.
 */
#include "platform/clipboard_codec.h"

#include <cstdint>

#include "text/utf8.h"

namespace ombrix::platform {
namespace {

// Low byte first, whatever the byte order of the machine; bits above the lowest 16 are dropped.
void put_u16(std::string& out, std::uint32_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>((u >> 8) & 0xFF));
}
void put_u32(std::string& out, std::uint32_t u) {
  put_u16(out, u & 0xFFFF);
  put_u16(out, u >> 16);
}
// The caller must have checked that two bytes exist at `at`. The casts through unsigned char keep
// a byte such as 0x80 from being sign-extended.
std::uint32_t get_u16(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
std::uint32_t get_u32(const std::string& s, std::size_t at) { return get_u16(s, at) | get_u16(s, at + 2) << 16; }

void put_utf16(std::string& out, const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = text::next_code_point(text, pos);
    if (cp >= 0x10000) {
      // Beyond 16 bits a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
      // gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      put_u16(out, 0xD800 + (cp >> 10));
      put_u16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      put_u16(out, cp);
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_drop_files(const std::vector<std::string>& paths) {
  std::string out;
  // The offset at which the names begin, just past this header of five 32-bit fields.
  put_u32(out, 20);
  put_u32(out, 0);
  put_u32(out, 0);
  put_u32(out, 0);
  // The decoder refuses a block whose last header field is zero, as it reads the names as UTF-16
  // only.
  put_u32(out, 1);
  for (const auto& p : paths) {
    put_utf16(out, p);
    put_u16(out, 0);
  }
  // A zero unit where a path would start ends the list, so an empty list is the header plus two
  // bytes.
  put_u16(out, 0);
  return out;
}

std::optional<std::vector<std::string>> decode_drop_files(const std::string& block) {
  if (block.size() < 20) return std::nullopt;
  std::size_t at = get_u32(block, 0);
  // The offset comes from the block itself: it may lie beyond 20, for a longer header, but not
  // inside the header or past the end.
  if (get_u32(block, 16) == 0 || at < 20 || at > block.size()) return std::nullopt;
  std::vector<std::string> paths;
  while (true) {
    if (at + 2 > block.size()) return std::nullopt;  // no closing zero
    if (get_u16(block, at) == 0) break;
    std::string path;
    while (true) {
      if (at + 2 > block.size()) return std::nullopt;
      std::uint32_t u = get_u16(block, at);
      at += 2;
      if (u == 0) break;
      // Looks ahead without consuming: if the next unit is not a low surrogate, it is left for the
      // next round and the lone high one becomes U+FFFD.
      if (u >= 0xD800 && u <= 0xDBFF && at + 2 <= block.size()) {
        std::uint32_t lo = get_u16(block, at);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          at += 2;
          text::append_utf8(path, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          continue;
        }
      }
      text::append_utf8(path, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string encode_drop_effect(bool cut) {
  std::string out;
  put_u32(out, cut ? 2 : 5);
  return out;
}

// Cut means bit 2 set and bit 1 clear: 2 gives true, while 5 (binary 101) and 3 give false. The
// first byte suffices because the value is little-endian, and a block that is too short counts as
// a copy.
bool decode_drop_effect(const std::string& block) {
  if (block.size() < 4) return false;
  auto first = static_cast<unsigned char>(block[0]);
  return (first & 2) != 0 && (first & 1) == 0;
}

std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> path_of_file_uri(const std::string& uri) {
  std::string rest;
  // Both cuts, at 7 and at 16, leave the slash that starts the path; any other host is refused.
  if (uri.rfind("file:///", 0) == 0) rest = uri.substr(7);
  else if (uri.rfind("file://localhost/", 0) == 0) rest = uri.substr(16);
  else return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Both digits must lie within the text, so a trailing "%4" is refused.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      int h = hex_value(rest[i + 1]), l = hex_value(rest[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      out.push_back(static_cast<char>(h * 16 + l));
      i += 2;
    } else if (rest[i] == '%') {
      return std::nullopt;
    } else {
      out.push_back(rest[i]);
    }
  }
  // "%00" would otherwise put a zero byte in the path, where C file calls would cut it short.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::string encode_gnome_copied_files(const ClipboardFiles& files) {
  std::string out = files.cut ? "cut" : "copy";
  for (const auto& p : files.paths) out += "\n" + file_uri(p);
  return out;
}

// The first line must be exactly "cut" or "copy". Blank lines after it are skipped, but a single
// bad URI refuses the whole text, so a partial list is not returned.
std::optional<ClipboardFiles> decode_gnome_copied_files(const std::string& text) {
  ClipboardFiles files;
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      if (line == "cut") files.cut = true;
      else if (line != "copy") return std::nullopt;
      first = false;
    } else if (!line.empty()) {
      auto path = path_of_file_uri(line);
      if (!path) return std::nullopt;
      files.paths.push_back(text::to_valid_utf8(*path));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (first) return std::nullopt;
  return files;
}

std::string encode_uri_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += file_uri(p) + "\r\n";
  return out;
}

std::vector<std::string> decode_uri_list(const std::string& text) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with # are comments in a URI list; URIs that do not name a local file are
    // passed over and the rest still count.
    if (!line.empty() && line[0] != '#') {
      if (auto path = path_of_file_uri(line)) paths.push_back(text::to_valid_utf8(*path));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return paths;
}

}  // namespace ombrix::platform
