// Sniffing a file's bytes: the encoding (byte-order mark, then a forced label, then the
// detector behind its rules), whether the bytes look binary, and the line-ending statistics,
// whole and fed in pieces. Any bytes give an answer that keeps the rules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "files/text_stats.h"
#include "fuzz_input.h"
#include "text/encoding/decoder.h"
#include "text/encoding/sniff.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::text::encoding;
using fuzz::as_bytes;
using fuzz::FuzzInput;
using fuzz::shown;

const char* const kLabels[] = {"utf-8", " UTF-16 ", "latin1", "Shift_JIS", "iso-2022-kr", "x-user-defined",
                               "gb2312", "\tEUC-JP\n", "unknown", "", "utf-16be", "koi8-u"};

void check_encoding(std::string_view bytes, std::optional<std::string_view> label) {
  const std::uint8_t* b = as_bytes(bytes);
  std::size_t n = bytes.size();
  DetectedEncoding d = detect_encoding(b, n, label);
  std::optional<DetectedEncoding> bom = detect_bom(b, n);
  if (n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0) {
    FUZZ_CHECK(d.encoding == Encoding::Utf8 && d.bom_length == 3);
  } else if (n >= 2 && std::memcmp(b, "\xFF\xFE", 2) == 0) {
    FUZZ_CHECK(d.encoding == Encoding::Utf16LE && d.bom_length == 2);
  } else if (n >= 2 && std::memcmp(b, "\xFE\xFF", 2) == 0) {
    FUZZ_CHECK(d.encoding == Encoding::Utf16BE && d.bom_length == 2);
  } else {
    FUZZ_CHECK(!bom && d.bom_length == 0);
    std::optional<Encoding> forced = label ? lookup_label(*label) : std::nullopt;
    if (forced) {
      FUZZ_CHECK(d.encoding == *forced);
    } else {
      FUZZ_CHECK(d.encoding == detect_legacy(b, std::min(n, kDetectorSample), n <= kDetectorSample));
    }
  }
  if (bom) FUZZ_CHECK(bom->encoding == d.encoding && bom->bom_length == d.bom_length);

  // The detector alone never hides a text behind the replacement encoding or reads pairs.
  for (bool last : {true, false}) {
    Encoding guess = detect_legacy(b, n, last);
    FUZZ_CHECK(guess != Encoding::Utf16LE && guess != Encoding::Utf16BE && guess != Encoding::Replacement);
    if (text::is_valid_utf8(b, n)) FUZZ_CHECK_MSG(guess == Encoding::Utf8 || guess == Encoding::Iso2022Jp, shown(bytes));
  }
  // Well-formed UTF-8 cut anywhere is still UTF-8 while more is to come.
  if (text::is_valid_utf8(b, n) && n > 1) {
    std::size_t cut = n / 2;
    Encoding part = detect_legacy(b, cut, false);
    FUZZ_CHECK_MSG(part == Encoding::Utf8 || part == Encoding::Iso2022Jp, shown(bytes));
  }
  // What the detector chose always decodes.
  Decoded decoded = decode(d.encoding, bytes.substr(d.bom_length));
  FUZZ_CHECK(text::is_valid_utf8(decoded.text));
}

void check_binary(std::string_view bytes) {
  const std::uint8_t* b = as_bytes(bytes);
  std::size_t n = bytes.size();
  bool binary = files::looks_binary(b, n);
  std::size_t sample = std::min(n, files::kBinarySample);
  bool marked = n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
  bool nul = std::memchr(b, 0, sample) != nullptr;
  if (!nul || marked) FUZZ_CHECK(!binary);
  if (nul && !marked && n < 8) FUZZ_CHECK(binary);
  // Only the sample counts.
  if (n > files::kBinarySample) FUZZ_CHECK(files::looks_binary(b, files::kBinarySample) == binary);
}

void check_line_endings(std::string_view text, std::size_t piece) {
  files::EolStats whole = files::eol_statistics(text);
  files::EolCounter counter;
  for (std::size_t at = 0; at < text.size(); at += piece) counter.feed(text.substr(at, piece));
  files::EolStats fed = counter.result();
  FUZZ_CHECK_MSG(fed.eol == whole.eol && fed.mixed == whole.mixed,
                 shown(text) + " in pieces of " + std::to_string(piece) + ": " + std::string(fed.eol) + " vs " +
                     std::string(whole.eol));
  FUZZ_CHECK(whole.eol == "CRLF" || whole.eol == "LF" || whole.eol == "CR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::uint8_t choice = in.byte();
  std::optional<std::string> label;
  if (choice < 128) {
    label = kLabels[choice % std::size(kLabels)];
  } else if (choice < 160) {
    label = std::string(in.piece(24));
  }
  std::size_t piece = 1 + static_cast<std::size_t>(in.number(63));
  bool long_input = (in.byte() & 15) == 15;
  std::string_view bytes = in.rest();
  // Now and then longer than the binary sniffer's sample.
  std::string longer;
  if (long_input && !bytes.empty()) {
    while (longer.size() <= files::kBinarySample) longer += bytes;
    bytes = longer;
  }
  check_encoding(bytes, label);
  check_binary(bytes);
  check_line_endings(bytes, piece);
  return 0;
}
