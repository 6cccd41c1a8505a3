/*
 * Feeds small byte strings to the text helpers and compares the results with spelled-out
 * expectations. The sniffing test derives encoding and line ending from a document's first bytes,
 * and the codec tests go from UTF-8 to a document's encoding and from one raw line back to UTF-8.
 * The last test writes a JSON string literal and lets a JSON parser read it back. Apart from the
 * encoding test, the codec and sniffing tests run over tables whose row name is printed when an
 * expectation fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bigfile/text/codec.h"
#include "bigfile/text/json_writer.h"
#include "bigfile/text/sniff.h"

namespace ombrix::bigfile {
namespace {

// Copies by iterator range, so the NUL bytes that fill half of the UTF-16 samples survive.
std::vector<std::uint8_t> u8(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

struct SniffCase {
  const char* name;
  std::string bytes;
  const char* encoding;
  Eol eol;
};

TEST(Sniff, EncodingAndLineEnding) {
  // The break lies five bytes beyond the sniffed window. The row below hands over just the first
  // SNIFF_BYTES bytes, all of them 'x', so the answer must be the same as for text with no break.
  std::string first_line_over_a_mebibyte(SNIFF_BYTES + 10, 'x');
  first_line_over_a_mebibyte[SNIFF_BYTES + 5] = '\n';
  // The first break decides: "ab\ncd\r\n" is Lf although a CRLF follows, and text without a break
  // falls back to CrLf. UTF-16 rows pass an explicit length because a plain literal would end at
  // its first NUL. The literal is split after \xFE because the following 'a' would otherwise be
  // read as another hex digit.
  std::vector<SniffCase> cases = {
      {"empty", "", "UTF-8", Eol::CrLf},
      {"one LF", "\n", "UTF-8", Eol::Lf},
      {"one CR", "\r", "UTF-8", Eol::Cr},
      {"one other byte", "x", "UTF-8", Eol::CrLf},
      {"LF first", "\nabc\r\n", "UTF-8", Eol::Lf},
      {"CRLF", "ab\r\ncd\n", "UTF-8", Eol::CrLf},
      {"LF", "ab\ncd\r\n", "UTF-8", Eol::Lf},
      {"lone CR, no LF", "ab\rcd\r", "UTF-8", Eol::Cr},
      {"no break at all", "abcdef", "UTF-8", Eol::CrLf},
      {"UTF-8 BOM is not special", "\xEF\xBB\xBFx\n", "UTF-8", Eol::Lf},
      {"first line past the sniffed mebibyte", first_line_over_a_mebibyte.substr(0, SNIFF_BYTES), "UTF-8", Eol::CrLf},
      {"UTF-16LE CRLF", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), "UTF-16LE", Eol::CrLf},
      {"UTF-16LE LF", std::string("\xFF\xFE" "a\0\n\0", 6), "UTF-16LE", Eol::Lf},
      {"UTF-16LE CR", std::string("\xFF\xFE" "a\0\r\0b\0", 8), "UTF-16LE", Eol::Cr},
      {"UTF-16LE no break", std::string("\xFF\xFE" "a\0", 4), "UTF-16LE", Eol::CrLf},
      {"UTF-16BE LF", std::string("\xFE\xFF\0a\0\n", 6), "UTF-16BE", Eol::Lf},
      {"UTF-16BE CRLF", std::string("\xFE\xFF\0a\0\r\0\n", 8), "UTF-16BE", Eol::CrLf},
      {"UTF-16BE CR", std::string("\xFE\xFF\0a\0\r", 6), "UTF-16BE", Eol::Cr},
  };
  for (const auto& c : cases) {
    auto b = u8(c.bytes);
    Sniffed s = sniff_bom_and_eol(b.data(), b.size());
    EXPECT_EQ(s.encoding, c.encoding) << c.name;
    EXPECT_EQ(s.eol, c.eol) << c.name;
  }
}

TEST(Codec, EncodeForDocument) {
  // The three characters take one, three and four bytes in UTF-8. In UTF-16 the last becomes a
  // surrogate pair: 0x1F600 - 0x10000 = 0xF600, giving D800 + 3D = D83D and DC00 + 200 = DE00. The
  // 8 expected bytes also show that no byte order mark is added.
  std::string text = "A\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, euro sign, U+1F600
  EXPECT_EQ(encode_for_document("UTF-16BE", text), std::string("\x00\x41\x20\xAC\xD8\x3D\xDE\x00", 8));
  EXPECT_EQ(encode_for_document("UTF-16LE", text), std::string("\x41\x00\xAC\x20\x3D\xD8\x00\xDE", 8));
  EXPECT_EQ(encode_for_document("UTF-8", text), text);
}

TEST(Codec, DecodeLineDropsBreakHalvesAndMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ended;
    std::uint64_t line;
    std::uint8_t newline;
    TextKind kind;
    std::string text;
    bool replaced;
  };
  // Lines are cut at the single newline byte, which splits a UTF-16 break. In little endian the 00
  // after 0A opens the next line, so a line above 0 drops its first byte. In big endian the 00
  // before 0A closes the line and is dropped if the line ended with a break. The 4E 00 row has no
  // break after it, so its 00 belongs to U+4E00 and must stay.
  std::vector<Case> cases = {
      {"CRLF drops CR", "abc\r", true, 3, 0x0A, TextKind::Bytes, "abc", false},
      {"lone CR inside stays", "a\rb", true, 3, 0x0A, TextKind::Bytes, "a\rb", false},
      {"CR document keeps LF", "a\nb", true, 1, 0x0D, TextKind::Bytes, "a\nb", false},
      {"invalid byte", "a\x80", false, 0, 0x0A, TextKind::Bytes, "a\xEF\xBF\xBD", true},
      {"LE line 0 drops the BOM", std::string("\xFF\xFE" "a\0\r\0", 6), true, 0, 0x0A, TextKind::Utf16Le, "a", false},
      {"LE later line drops the 00 half", std::string("\0b\0", 3), true, 1, 0x0A, TextKind::Utf16Le, "b", false},
      {"BE line 0", std::string("\xFE\xFF\0a\0", 5), true, 0, 0x0A, TextKind::Utf16Be, "a", false},
      {"BE last line ending in 4E 00", std::string("\x4E\x00", 2), false, 2, 0x0A, TextKind::Utf16Be, "\xE4\xB8\x80",
       false},
      {"BE CRLF", std::string("\0x\0\r\0", 5), true, 1, 0x0A, TextKind::Utf16Be, "x", false},
      {"LE lone surrogate", std::string("\0\x00\xD8", 3), true, 1, 0x0A, TextKind::Utf16Le, "\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    std::string out;
    auto b = u8(c.bytes);
    bool replaced = decode_line(out, b.data(), b.size(), c.ended, c.line, c.newline, c.kind);
    EXPECT_EQ(out, c.text) << c.name;
    EXPECT_EQ(replaced, c.replaced) << c.name;
  }
}

TEST(JsonWriter, EscapesLikeAJsonParserExpects) {
  // Holds both a backslash followed by 'n' and a real line feed, which must still differ after
  // parsing. The round trip checks the value and leaves open which escape spelling the writer
  // picks.
  std::string s = std::string("q\"b\\n\n\r\t\x01\x1f\x7f \xE2\x82\xAC", 15);
  std::string out;
  append_json_string(out, s);
  EXPECT_EQ(Json::parse(out).get<std::string>(), s);
}

}  // namespace
}  // namespace ombrix::bigfile
