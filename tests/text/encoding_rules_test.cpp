// The decoders' and encoders' error rules, with known vectors for each family.
#include <gtest/gtest.h>

#include "text/encoding/decoder.h"
#include "text/encoding/encoder.h"
#include "text/encoding/encoding.h"
#include "text/utf8.h"

namespace ombrix::text::encoding {
namespace {

// Decoded text with U+FFFD written as "?" and other non-ASCII as "<U+XXXX>", for readable cases.
std::string shown(const std::string& utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = next_code_point(utf8, pos);
    if (cp == 0xFFFD) out += "?";
    else if (cp < 0x80) out += static_cast<char>(cp);
    else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  return out;
}

struct DecodeCase {
  Encoding encoding;
  std::string bytes;
  std::string text;  // as `shown` writes it
};

TEST(Decoders, FollowTheErrorRulesOfEachEncoding) {
  std::vector<DecodeCase> cases = {
      // UTF-8: one U+FFFD per maximal subpart.
      {Encoding::Utf8, "\xF0\x80\x80", "???"},
      {Encoding::Utf8, "\xED\xA0\x80", "???"},
      {Encoding::Utf8, "\xC0\xAF", "??"},
      {Encoding::Utf8, "\xF4\x90\x80\x80", "????"},
      {Encoding::Utf8, "\xE1\x80", "?"},
      {Encoding::Utf8, "\xE1\x80\x41", "?A"},
      {Encoding::Utf8, "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a???b?c??d"},
      {Encoding::Utf8, "\xEF\xBB\xBFx", "<U+FEFF>x"},  // no BOM handling here
      // UTF-16: lone surrogates and an odd last byte.
      {Encoding::Utf16LE, std::string("A\0=\xD8", 4), "A?"},
      {Encoding::Utf16LE, std::string("=\xD8" "A\0", 4), "?A"},
      {Encoding::Utf16LE, std::string("\0\xDC", 2), "?"},
      {Encoding::Utf16LE, std::string("A\0B", 3), "A?"},
      {Encoding::Utf16LE, std::string("=\xD8" "A", 3), "?"},
      {Encoding::Utf16LE, std::string("=\xD8\0\xDE", 4), "<U+1F600>"},
      {Encoding::Utf16BE, std::string("\xD8=\xDE\0", 4), "<U+1F600>"},
      {Encoding::Utf16BE, std::string("\0A\0", 3), "A?"},
      // Shift_JIS: an ASCII trail byte is read again.
      {Encoding::ShiftJis, "\x82\xA0", "<U+3042>"},
      {Encoding::ShiftJis, "\x80\xA1\xDF", "<U+0080><U+FF61><U+FF9F>"},
      {Encoding::ShiftJis, "\xA0\xFD\xFE\xFF", "????"},
      {Encoding::ShiftJis, "\x81\x7F", "?\x7F"},
      {Encoding::ShiftJis, "\x81 ", "? "},
      {Encoding::ShiftJis, "\x82", "?"},
      {Encoding::ShiftJis, "\xF0\x40\xF9\xFC", "<U+E000><U+E757>"},
      {Encoding::ShiftJis, "\x5C\x7E", "\\~"},
      // EUC-JP, with JIS X 0212 and halfwidth katakana.
      {Encoding::EucJp, "\xA4\xA2", "<U+3042>"},
      {Encoding::EucJp, "\x8E\xB1", "<U+FF71>"},
      {Encoding::EucJp, "\x8E\xE0", "?"},
      {Encoding::EucJp, "\x8E" "A", "?A"},
      {Encoding::EucJp, "\x8F\xB0\xA1", "<U+4E02>"},
      {Encoding::EucJp, "\x8F\xA1\xA1", "?"},
      {Encoding::EucJp, "\x8F\xB0" "A", "?A"},
      {Encoding::EucJp, "\x8F" "A", "?A"},
      {Encoding::EucJp, "\xA4" "A", "?A"},
      {Encoding::EucJp, "\xA4", "?"},
      {Encoding::EucJp, "\xFF", "?"},
      // ISO-2022-JP: escapes, two escapes in a row, broken escapes read again.
      {Encoding::Iso2022Jp, "\x1B$B\x24\x22\x1B(B", "<U+3042>"},
      {Encoding::Iso2022Jp, "\x1B(J\x5C\x7E", "<U+00A5><U+203E>"},
      {Encoding::Iso2022Jp, "\x1B(I\x31", "<U+FF71>"},
      {Encoding::Iso2022Jp, "\x1B(B", ""},
      {Encoding::Iso2022Jp, "\x1B$B\x1B(B", "?"},
      {Encoding::Iso2022Jp, "\x1B(X", "?(X"},
      {Encoding::Iso2022Jp, "\x1B", "?"},
      {Encoding::Iso2022Jp, "\x1B$", "?$"},
      {Encoding::Iso2022Jp, "a\x0E" "b", "a?b"},
      {Encoding::Iso2022Jp, "\x1B$B\x24", "?"},
      {Encoding::Iso2022Jp, "\x1B$B\x24\x1B(B", "?"},
      {Encoding::Iso2022Jp, "\x1B$B\n", "?"},
      {Encoding::Iso2022Jp, "\x1B(J\x0E", "?"},
      {Encoding::Iso2022Jp, "\x1B(I\x60", "?"},
      // Big5: the four pointers that give a letter and a combining mark.
      {Encoding::Big5, "\x88\x62\x88\x64\x88\xA3\x88\xA5", "<U+00CA><U+0304><U+00CA><U+030C><U+00EA><U+0304><U+00EA><U+030C>"},
      {Encoding::Big5, "\xA4\x40", "<U+4E00>"},
      {Encoding::Big5, "\x80\xFF", "??"},
      {Encoding::Big5, "\xA4 ", "? "},
      {Encoding::Big5, "\xA4\x7F", "?\x7F"},
      {Encoding::Big5, "\xA4", "?"},
      // EUC-KR is the Unified Hangul Code.
      {Encoding::EucKr, "\xB0\xA1\x81\x41", "<U+AC00><U+AC02>"},
      {Encoding::EucKr, "\x80", "?"},
      {Encoding::EucKr, "\xB0 ", "? "},
      // gb18030 and GBK share the decoder, four-byte sequences included.
      {Encoding::Gbk, "\x80\x81\x30\x81\x30", "<U+20AC><U+0080>"},
      {Encoding::Gb18030, "\x84\x31\xA4\x39\x90\x30\x81\x30\xE3\x32\x9A\x35", "<U+FFFF><U+10000><U+10FFFF>"},
      {Encoding::Gb18030, "\xE3\x32\x9A\x36", "?"},
      {Encoding::Gb18030, "\x84\x31\xA5\x30", "?"},
      {Encoding::Gb18030, "\x81\x35\xF4\x37", "<U+E7C7>"},
      {Encoding::Gb18030, "\x81\x30", "?"},
      {Encoding::Gb18030, "\x81\x30\x81", "?"},
      {Encoding::Gb18030, "\x81\x30" "A", "?0A"},
      {Encoding::Gb18030, "\x81\x30\x81" "A", "?0<U+4E04>"},
      {Encoding::Gb18030, "\xA3\xA0\xA1\xA1", "<U+3000><U+3000>"},
      {Encoding::Gb18030, "\x81\x7F", "?\x7F"},
      {Encoding::Gb18030, "\xFF", "?"},
      // Single-byte encodings where other converters differ.
      {Encoding::Windows1252, "\x80\x81\x8D\x8F\x90\x9D", "<U+20AC><U+0081><U+008D><U+008F><U+0090><U+009D>"},
      {Encoding::Windows874, "\xDB", "?"},
      {Encoding::Windows1253, "\xAA", "?"},
      {Encoding::Windows1255, "\xCA", "<U+05BA>"},
      {Encoding::Koi8U, "\xAE\xBE", "<U+045E><U+040E>"},
      {Encoding::Iso8859_2, "\xA1", "<U+0104>"},
      {Encoding::Iso8859_8I, "\xE0", "<U+05D0>"},
      {Encoding::Macintosh, "\x80", "<U+00C4>"},
      {Encoding::Ibm866, "\x80", "<U+0410>"},
      {Encoding::XUserDefined, "a\x80\xFF", "a<U+F780><U+F7FF>"},
      // The replacement encoding hides any input behind one U+FFFD.
      {Encoding::Replacement, "anything at all", "?"},
      {Encoding::Replacement, "", ""},
  };
  for (const auto& c : cases) {
    Decoded d = decode(c.encoding, c.bytes);
    EXPECT_EQ(shown(d.text), c.text) << encoding_name(c.encoding) << " " << ::testing::PrintToString(c.bytes);
    bool replaced = c.text.find('?') != std::string::npos;
    EXPECT_EQ(d.had_errors, replaced) << encoding_name(c.encoding) << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(Decoders, LongInputsTakeTheFastPathsWithoutLosingAByte) {
  // ASCII runs of every length around the word size, between multi-byte characters.
  for (Encoding e : {Encoding::Utf8, Encoding::ShiftJis, Encoding::Windows1252, Encoding::Gb18030}) {
    std::string expected, in;
    for (int run = 0; run < 40; ++run) {
      std::string ascii(static_cast<std::size_t>(run), static_cast<char>('a' + run % 26));
      in += ascii;
      expected += ascii;
      std::string ch;
      if (e == Encoding::ShiftJis) {
        in += "\x82\xA0";
        expected += "\xE3\x81\x82";
      } else {
        encode(e, "\xC3\xA9", &ch);
        in += ch;
        expected += "\xC3\xA9";
      }
    }
    Decoded d = decode(e, in);
    EXPECT_FALSE(d.had_errors) << encoding_name(e);
    EXPECT_EQ(d.text, expected) << encoding_name(e);
  }
}

// Inputs made only of two-byte characters end inside the decoder's runs; the byte after the
// input (here a katakana, in the same buffer) is not read.
TEST(Decoders, ShiftJisRunsThatEndTheInputReadNothingPastIt) {
  for (std::size_t pairs : {2, 4, 6, 8, 12, 16}) {
    std::string buffer, expected;
    for (std::size_t i = 0; i < pairs; ++i) {
      buffer += "\x82\xA0";  // U+3042, three bytes in UTF-8
      expected += "\xE3\x81\x82";
    }
    buffer += "\xB1";
    std::string out(max_decoded_length(buffer.size()), '\0');
    DecodeStats stats = decode_into(Encoding::ShiftJis, reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                    2 * pairs, out.data());
    EXPECT_EQ(out.substr(0, stats.length), expected) << pairs;
    EXPECT_FALSE(stats.had_errors) << pairs;
  }
}

// The large-file engine decodes UTF-16 lines and encodes its edits through these calls.
TEST(Decoders, Utf16AppendsToWhatIsThereAndEncodingRoundTrips) {
  struct Case {
    std::string bytes;  // little-endian units
    std::string text;
    bool errors;
  };
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {std::string("a\0\xAC\x20", 4), "a\xE2\x82\xAC", false},
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80", false},  // a surrogate pair
      {std::string("\x3D\xD8" "a\0", 4), r + "a", true},                    // a lead without its trail
      {std::string("\x00\xDE", 2), r, true},                                 // a trail alone
      {std::string("a\0b", 3), "a" + r, true},                                // an odd byte at the end
      {std::string("\x3D\xD8", 2), r, true},                                 // a lead at the end
  };
  for (const auto& c : cases) {
    std::string out = "line: ";
    const auto* in = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(decode_append(Encoding::Utf16LE, in, c.bytes.size(), out), c.errors) << c.text;
    EXPECT_EQ(out, "line: " + c.text);
    std::string swapped = c.bytes;
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    std::string be;
    decode_append(Encoding::Utf16BE, reinterpret_cast<const std::uint8_t*>(swapped.data()), swapped.size(), be);
    EXPECT_EQ(be, c.text);
  }
  // Encoding: every character fits; text that is not valid UTF-8 is encoded as U+FFFD.
  std::string le, be;
  EXPECT_EQ(encode(Encoding::Utf16LE, "a\xF0\x9F\x98\x80\xFF", &le).count, 0u);
  EXPECT_EQ(le, std::string("a\0\x3D\xD8\x00\xDE\xFD\xFF", 8));
  EXPECT_EQ(encode(Encoding::Utf16BE, "a\xE2\x82\xAC", &be).count, 0u);
  EXPECT_EQ(be, std::string("\0a\x20\xAC", 4));
}

TEST(Utf8, SampleCutInsideASequenceIsStillWellFormed) {
  const std::uint8_t euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_TRUE(is_valid_utf8_prefix_of_longer(euro, 1));
  EXPECT_TRUE(is_valid_utf8_prefix_of_longer(euro, 2));
  EXPECT_FALSE(is_valid_utf8(euro, 2));
  const std::uint8_t bad[] = {0xE2, 0x41};
  EXPECT_FALSE(is_valid_utf8_prefix_of_longer(bad, 2));
  const std::uint8_t surrogate[] = {0xED, 0xA0};
  EXPECT_FALSE(is_valid_utf8_prefix_of_longer(surrogate, 2));
  const std::uint8_t lone[] = {0x80};
  EXPECT_FALSE(is_valid_utf8_prefix_of_longer(lone, 1));
}

struct EncodeCase {
  Encoding encoding;
  std::string text;
  std::string bytes;  // "!" when unmappable
};

std::string encoded(Encoding e, std::string_view text) {
  std::string out;
  Unmappable u = encode(e, text, &out);
  return u.count ? "!" : out;
}

TEST(Encoders, FollowTheRulesOfEachEncoding) {
  std::vector<EncodeCase> cases = {
      {Encoding::ShiftJis, "\xC2\xA5\xE2\x80\xBE\xE2\x88\x92", "\x5C\x7E\x81\x7C"},
      {Encoding::ShiftJis, "\xEF\xBD\xB1\xC2\x80", "\xB1\x80"},
      {Encoding::ShiftJis, "\xE3\x81\x82", "\x82\xA0"},
      {Encoding::ShiftJis, "\xE2\x85\xB0", "\xFA\x40"},  // IBM extension, not the NEC selection
      {Encoding::ShiftJis, "\xEE\x80\x80", "!"},          // the user-defined area decodes only
      {Encoding::EucJp, "\xC2\xA5\xEF\xBD\xB1\xE2\x88\x92", "\x5C\x8E\xB1\xA1\xDD"},
      {Encoding::EucJp, "\xE4\xB8\x82", "!"},  // JIS X 0212 only
      {Encoding::Iso2022Jp, "a\xEF\xBD\xB1" "b", "a\x1B$B\x25\x22\x1B(Bb"},
      {Encoding::Iso2022Jp, "\xC2\xA5", "\x1B(J\x5C\x1B(B"},
      {Encoding::Iso2022Jp, "a\xC2\xA5\\", "a\x1B(J\x5C\x1B(B\\"},
      {Encoding::Iso2022Jp, "\xE3\x81\x82\xE2\x88\x92", "\x1B$B\x24\x22\x21\x5D\x1B(B"},
      {Encoding::Iso2022Jp, "\x1B", "!"},
      {Encoding::Iso2022Jp, "\xE3\x81\x82\x0E", "!"},
      {Encoding::Iso2022Jp, "plain", "plain"},
      {Encoding::Big5, "\xE4\xB8\x80", "\xA4\x40"},
      {Encoding::Big5, "\xC3\x8A", "!"},  // only below the encoder's first pointer
      {Encoding::Big5, "\xE2\x95\x90", "\xF9\xF9"},  // the last of its pointers
      {Encoding::EucKr, "\xEA\xB0\x80", "\xB0\xA1"},
      {Encoding::Gbk, "\xE2\x82\xAC", "\x80"},
      {Encoding::Gb18030, "\xE2\x82\xAC", "\xA2\xE3"},
      {Encoding::Gbk, "\xEE\x97\xA5", "!"},
      {Encoding::Gb18030, "\xEE\x97\xA5", "!"},
      {Encoding::Gb18030, "\xF0\x90\x80\x80", "\x90\x30\x81\x30"},
      {Encoding::Gbk, "\xF0\x90\x80\x80", "!"},
      {Encoding::Gb18030, "\xEE\x9F\x87", "\x81\x35\xF4\x37"},
      {Encoding::Gb18030, "\xE3\x80\x80", "\xA1\xA1"},
      {Encoding::Windows1252, "\xE2\x82\xAC", "\x80"},
      {Encoding::Iso8859_2, "\xE2\x82\xAC", "!"},
      {Encoding::XUserDefined, "\xEF\x9E\x80", "\x80"},
      {Encoding::XUserDefined, "\xC3\xA9", "!"},
      {Encoding::Utf16LE, "a\xF0\x9F\x98\x80", std::string("a\0=\xD8\0\xDE", 6)},
      {Encoding::Utf16BE, "a\xF0\x9F\x98\x80", std::string("\0a\xD8=\xDE\0", 6)},
      {Encoding::Replacement, "\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encoded(c.encoding, c.text), c.bytes) << encoding_name(c.encoding) << " " << ::testing::PrintToString(c.text);
}

TEST(Encoders, ReportTheCountTheFirstCharacterAndItsOffset) {
  Unmappable u = encode(Encoding::Iso8859_2, "a\xE2\x82\xAC" "b\xE2\x82\xAC\xF0\x9F\x98\x80", nullptr);
  EXPECT_EQ(u.count, 3u);
  EXPECT_EQ(u.first, U'\u20AC');
  EXPECT_EQ(u.first_offset, 1u);
  // A control character that ISO-2022-JP refuses is reported as itself.
  u = encode(Encoding::Iso2022Jp, "ab\x0F", nullptr);
  EXPECT_EQ(u.count, 1u);
  EXPECT_EQ(u.first, U'\x0F');
  EXPECT_EQ(u.first_offset, 2u);
}

TEST(Encoders, ChunkedOutputKeepsEveryByte) {
  // Several output chunks of Shift_JIS, the chunk edge falling inside a two-byte character.
  std::string text, expected;
  for (int i = 0; i < 70000; ++i) {
    text += i % 3 ? "\xE3\x81\x82" : "x";
    expected += i % 3 ? "\x82\xA0" : "x";
  }
  std::string out;
  EXPECT_EQ(encode(Encoding::ShiftJis, text, &out).count, 0u);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace ombrix::text::encoding
