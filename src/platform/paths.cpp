/*
 * Splits, shortens and translates path texts, mostly without touching the disk; canonical_path and
 * current_folder ask the system. append_path_to_wire and path_from_wire are inverses: one turns
 * bytes that are not UTF-8 into private-use characters, the other turns them back. Both copy
 * ordinary names whole and go through the rest piece by piece.
 */
#include "platform/paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/quote.h"
#include "text/utf8.h"

namespace ombrix::platform {
namespace {

// The first byte of U+EF80..U+EFFF in UTF-8 is 0xEE, the second 0xBE or 0xBF.
bool is_raw_byte_char(const unsigned char* p, std::size_t avail) {
  return avail >= 3 && p[0] == 0xEE && (p[1] == 0xBE || p[1] == 0xBF) && (p[2] & 0xC0) == 0x80;
}

// Callers pass bytes from 0x80 up, as ASCII is copied before: 0xFF becomes U+EF00 + 0xFF = U+EFFF,
// in UTF-8 EE BF BF.
void append_raw_byte(std::string& out, unsigned char b) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(text::put_utf8(buf, kRawByteBase + b) - buf));
}

std::string_view without_trailing_separators(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

std::string os_error_text(int error_number) {
  // The description is always the untranslated one: texts go to the page as they are.
  const char* text = ::strerrordesc_np(error_number);
  std::string out = text ? text : ("Unknown error " + std::to_string(error_number));
  return out + " (os error " + std::to_string(error_number) + ")";
}

std::string display_path(std::string_view path) {
  constexpr std::string_view unc = "\\\\?\\UNC\\";
  constexpr std::string_view plain = "\\\\?\\";
  // The longer prefix is tested first because it begins with the shorter one, which would leave
  // "UNC\srv\x" of "\\?\UNC\srv\x".
  if (path.substr(0, unc.size()) == unc) return "\\\\" + std::string(path.substr(unc.size()));
  if (path.substr(0, plain.size()) == plain) return std::string(path.substr(plain.size()));
  return std::string(path);
}

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // With a null buffer realpath allocates the result with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string file_name(std::string_view path) {
  // "/a/b/./" loses its last slash here, then "/." in the loop, and gives "b".
  std::string_view p = without_trailing_separators(path);
  // "a/." names "a".
  while (p.size() >= 2 && p.substr(p.size() - 2) == "/.") p = without_trailing_separators(p.substr(0, p.size() - 2));
  if (p.empty() || p == "/" || p == ".") return "";
  auto slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last == "..") return "";
  return std::string(last);
}

std::string parent_folder(std::string_view path) {
  std::string_view p = without_trailing_separators(path);
  if (p.empty() || p == "/") return "";
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  // Doubled separators go as well: "/a//b" is cut to "/a/" and then to "/a".
  return std::string(without_trailing_separators(p.substr(0, slash)));
}

std::string quoted_path(std::string_view path) { return quote_text(path); }

void append_path_to_wire(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  // Ordinary names: valid UTF-8 without a raw-byte character, copied in one piece.
  if (text::is_valid_utf8(bytes) && bytes.find('\xEE') == std::string_view::npos) {
    out.append(bytes);
    return;
  }
  // Three bytes of output for one of input is the most that can happen, when a byte becomes a
  // private-use character.
  out.reserve(out.size() + bytes.size() * 3);
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    std::size_t n = text::utf8_sequence_length(p, end);
    if (n == 0 || is_raw_byte_char(p, static_cast<std::size_t>(end - p))) {
      // A byte outside any sequence, or a character that would read back as one: byte by byte.
      std::size_t count = n == 0 ? 1 : n;
      // A name holding U+EF80, bytes EE BE 80, is written as U+EFEE U+EFBE U+EF80; kept as it is,
      // it would be read back as the single byte 0x80.
      for (std::size_t i = 0; i < count; ++i) append_raw_byte(out, p[i]);
      p += count;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), n);
    p += n;
  }
}

std::string path_to_wire(std::string_view bytes) {
  std::string out;
  append_path_to_wire(out, bytes);
  return out;
}

Result<std::string> path_from_wire(std::string_view wire) {
  if (wire.find('\0') != std::string_view::npos) return make_error(std::string(kPathNulError));
  if (wire.find('\xEE') == std::string_view::npos) return std::string(wire);
  std::string out;
  out.reserve(wire.size());
  const auto* p = reinterpret_cast<const unsigned char*>(wire.data());
  const auto* end = p + wire.size();
  while (p < end) {
    if (is_raw_byte_char(p, static_cast<std::size_t>(end - p))) {
      std::uint32_t cp = (static_cast<std::uint32_t>(p[0] & 0x0F) << 12) | (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) |
                         (p[2] & 0x3F);
      // EE BF BF gives 0xEFFF, and less 0xEF00 that is 0xFF. The result lies in 0x80..0xFF, so
      // decoding adds neither a NUL nor a "/".
      out.push_back(static_cast<char>(cp - kRawByteBase));
      p += 3;
      continue;
    }
    // In UTF-8 0xEE cannot be a continuation byte, so copying byte by byte does not start a match
    // inside another character.
    out.push_back(static_cast<char>(*p++));
  }
  return out;
}

std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace ombrix::platform
