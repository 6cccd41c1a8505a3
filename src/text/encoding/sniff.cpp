/*
 * Decides which encoding a block of bytes is in. A byte-order mark wins, then a known label, then
 * the content: ASCII and well-formed UTF-8 are settled here, and only the rest goes to uchardet.
 * Its answer is translated to an encoding, filtered and perhaps moved to a Windows code page;
 * windows-1252 stands in when no usable answer remains.
 */
#include "text/encoding/sniff.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "text/byte_scan.h"
#include "text/encoding/decoder.h"
#include "text/utf8.h"

namespace ombrix::text::encoding {
namespace {

// uchardet's names that are no labels of the standard, and what they mean.
std::optional<Encoding> from_detector_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The detector's name for the Korean Windows code page, which the standard's EUC-KR covers.
  if (upper == "UHC") return Encoding::EucKr;
  if (upper == "MAC-CYRILLIC") return Encoding::XMacCyrillic;
  // Dropped by prefix, before the label lookup could accept them.
  if (upper.rfind("ISO-2022-", 0) == 0 || upper.rfind("UTF-", 0) == 0 || upper == "ASCII" || upper == "HZ-GB-2312")
    return std::nullopt;
  auto e = lookup_label(name);
  if (!e) return std::nullopt;
  // Guesses that would hide the text behind one U+FFFD or misread every byte pair.
  switch (*e) {
    case Encoding::Utf8:
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
    case Encoding::Replacement:
    case Encoding::Iso2022Jp:
    case Encoding::XUserDefined: return std::nullopt;
    default: return e;
  }
}

// The detector prefers ISO-8859 for text written in the Windows code page of the same
// script; bytes 0x80..0x9F, controls in ISO-8859 but letters and signs in Windows, settle it.
Encoding windows_form(Encoding e, const std::uint8_t* sample, std::size_t n) {
  Encoding windows;
  switch (e) {
    case Encoding::Iso8859_2: windows = Encoding::Windows1250; break;
    case Encoding::Iso8859_7: windows = Encoding::Windows1253; break;
    case Encoding::Iso8859_13: windows = Encoding::Windows1257; break;
    case Encoding::Iso8859_8: windows = Encoding::Windows1255; break;
    case Encoding::Iso8859_6: windows = Encoding::Windows1256; break;
    default: return e;
  }
  // A single byte in that range is enough to switch.
  bool c1 = std::any_of(sample, sample + n, [](std::uint8_t b) { return b >= 0x80 && b <= 0x9F; });
  return c1 ? windows : e;
}

Encoding ask_uchardet(const std::uint8_t* sample, std::size_t n) {
  std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), &uchardet_delete);
  if (!detector) return Encoding::Windows1252;
  uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(sample), n);
  // uchardet answers only once told that the data has ended.
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  // A null name becomes an empty one, since a string_view cannot be built from null.
  auto e = from_detector_name(name ? name : "");
  return e ? windows_form(*e, sample, n) : Encoding::Windows1252;
}

}  // namespace

Encoding detect_legacy(const std::uint8_t* sample, std::size_t n, bool last) {
  std::size_t ascii = ascii_prefix(sample, n);
  if (ascii == n) {
    // ISO-2022-JP uses 7-bit bytes only, so an escape byte is what sets it apart from ASCII. An
    // empty sample also comes here and gives UTF-8.
    if (std::memchr(sample, 0x1B, n) && reads_as_iso2022jp(sample, n, last)) return Encoding::Iso2022Jp;
    return Encoding::Utf8;
  }
  // A sample cut from longer input may end inside a character, which must not count against UTF-8.
  // The ASCII prefix needs no second look.
  bool utf8 = last ? is_valid_utf8(sample + ascii, n - ascii) : is_valid_utf8_prefix_of_longer(sample + ascii, n - ascii);
  if (utf8) return Encoding::Utf8;
  return ask_uchardet(sample, n);
}

std::optional<DetectedEncoding> detect_bom(const std::uint8_t* bytes, std::size_t n) {
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return DetectedEncoding{Encoding::Utf8, 3};
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return DetectedEncoding{Encoding::Utf16LE, 2};
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return DetectedEncoding{Encoding::Utf16BE, 2};
  return std::nullopt;
}

DetectedEncoding detect_encoding(const std::uint8_t* bytes, std::size_t n, std::optional<std::string_view> label) {
  if (auto bom = detect_bom(bytes, n)) return *bom;
  if (label) {
    // An unknown label is ignored and detection goes on.
    if (auto e = lookup_label(*label)) return {*e, 0};
  }
  std::size_t sample = std::min(n, kDetectorSample);
  // Input of exactly kDetectorSample bytes still counts as whole, because nothing was cut off.
  return {detect_legacy(bytes, sample, n <= kDetectorSample), 0};
}

}  // namespace ombrix::text::encoding
