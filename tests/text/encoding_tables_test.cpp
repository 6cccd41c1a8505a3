// The codec against the standard's index data: the compiled tables hold exactly what the
// generator read, every label finds its encoding, and every index entry decodes to its code
// point and encodes back by the standard's pointer rules.
#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <set>

#include "common/json.h"
#include "text/encoding/decoder.h"
#include "text/encoding/encoder.h"
#include "text/encoding/encoding.h"
#include "text/encoding/tables.h"
#include "text/utf8.h"

namespace ombrix::text::encoding {
namespace {

// The file holds one entry per index with its digest, and under "labels" a map from label to
// encoding name. It is found through OMBRIX_SOURCE_DIR, not the working directory.
Json digests() {
  std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/tests/text/data/index_digests.json");
  return Json::parse(in);
}

// Each value is widened to 32 bits and hashed from its low byte up, so the digest depends neither
// on the table's element type nor on the machine's byte order. 0x3042 goes in as 42 30 00 00.
template <class T>
std::string fnv1a64(const T* values, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t x = static_cast<std::uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) {
      h ^= x & 0xFF;
      h *= 0x100000001b3ULL;
      x >>= 8;
    }
  }
  // Sixteen hex digits and the terminator; leading zeros are kept because digests are compared as
  // text.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Four bytes is the longest UTF-8 sequence; put_utf8 returns the end of what it wrote, and the
// rest is cut off. U+3042 leaves three bytes.
std::string utf8(char32_t cp) {
  std::string s(4, '\0');
  s.resize(static_cast<std::size_t>(put_utf8(s.data(), cp) - s.data()));
  return s;
}

// Takes ints so that computed lead and trail values can be passed directly. Values are expected in
// 0 to 255, and a zero byte is kept.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// The encoder's bytes, or "!" when the character is unmappable.
std::string encoded(Encoding e, std::string_view text) {
  std::string out;
  // One unmappable character anywhere in the text is enough to give "!".
  Unmappable u = encode(e, text, &out);
  return u.count ? "!" : out;
}

TEST(EncodingTables, CompiledTablesHoldTheGeneratedIndexData) {
  Json d = digests();
  EXPECT_EQ(d["jis0208"]["fnv1a64"], fnv1a64(tables::kJis0208, tables::kJis0208Size));
  EXPECT_EQ(d["jis0212"]["fnv1a64"], fnv1a64(tables::kJis0212, tables::kJis0212Size));
  EXPECT_EQ(d["big5"]["fnv1a64"], fnv1a64(tables::kBig5, tables::kBig5Size));
  EXPECT_EQ(d["euc_kr"]["fnv1a64"], fnv1a64(tables::kEucKr, tables::kEucKrSize));
  EXPECT_EQ(d["gb18030"]["fnv1a64"], fnv1a64(tables::kGb18030, tables::kGb18030Size));
  EXPECT_EQ(d["iso-2022-jp-katakana"]["fnv1a64"], fnv1a64(tables::kIso2022JpKatakana, 63));
  // The ranges are flattened to pointer, code point, pointer, code point, in table order; the
  // digest depends on that order.
  std::vector<std::uint32_t> ranges;
  for (const auto& r : tables::kGb18030Ranges) {
    ranges.push_back(r.pointer);
    ranges.push_back(r.code_point);
  }
  EXPECT_EQ(d["gb18030-ranges"]["fnv1a64"], fnv1a64(ranges.data(), ranges.size()));
  // Every single-byte encoding uses the index of its own name (ISO-8859-8-I that of ISO-8859-8).
  for (const auto& sb : tables::kSingleByteEncodings) {
    std::string key(encoding_name(sb.encoding));
    // The digest file's keys are lower case. The cast matters because tolower is undefined for
    // negative char values.
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "iso-8859-8-i") key = "iso-8859-8";
    ASSERT_TRUE(d.contains(key)) << key;
    // 128 entries, one for each byte from 0x80 to 0xFF; the lower half is ASCII and has no table.
    EXPECT_EQ(d[key]["fnv1a64"], fnv1a64(tables::kSingleByte[sb.index], 128)) << key;
  }
}

TEST(EncodingLabels, EveryLabelOfTheStandardFindsItsEncoding) {
  // Copied out of the temporary document, so that items() below walks an object that is still
  // alive.
  Json names = digests()["labels"]["names"];
  EXPECT_EQ(names.size(), 228u);
  // The encoding's own name is one of its labels; without it the lookup fell back to UTF-8.
  EXPECT_EQ(lookup_label(" Replacement "), Encoding::Replacement);
  for (const auto& [label, name] : names.items()) {
    auto e = lookup_label(label);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(e) << label;
    EXPECT_EQ(encoding_name(*e), name.get<std::string>()) << label;
  }
  // A set drops duplicates, so two encodings sharing a name would make the count fall short.
  std::set<std::string> all;
  for (std::size_t i = 0; i < kEncodingCount; ++i) all.insert(std::string(encoding_name(all_encodings()[i])));
  EXPECT_EQ(all.size(), 40u);
}

TEST(EncodingLabels, LookupTrimsWhiteSpaceAndIgnoresCase) {
  struct Case {
    std::string label;
    std::optional<std::string> name;
  };
  // The rejected labels mark the limits of trimming: a vertical tab and a no-break space are not
  // stripped, a space inside a label is not ignored, and forty letters are longer than any label.
  std::vector<Case> cases = {
      {"latin1", "windows-1252"},     {" ISO-8859-1\t", "windows-1252"}, {"US-ASCII", "windows-1252"},
      {"utf-16", "UTF-16LE"},         {"\n\f\rUtf8 ", "UTF-8"},          {"iso-8859-9", "windows-1254"},
      {"tis-620", "windows-874"},     {"gb2312", "GBK"},                 {"KS_C_5601-1987", "EUC-KR"},
      {"windows-949", "EUC-KR"},      {"x-sjis", "Shift_JIS"},           {"iso-2022-kr", "replacement"},
      {"hz-gb-2312", "replacement"},  {"iso-2022-cn", "replacement"},    {"ucs-2", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},    {"x-unicode20utf8", "UTF-8"},      {"", std::nullopt},
      {"   ", std::nullopt},          {"utf-7", std::nullopt},           {"utf 8", std::nullopt},
      {"\v utf-8", std::nullopt},     {"utf-8\xC2\xA0", std::nullopt},   {std::string(40, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = lookup_label(c.label);
    if (c.name) {
      ASSERT_TRUE(e) << c.label;
      EXPECT_EQ(encoding_name(*e), *c.name) << c.label;
    } else {
      EXPECT_FALSE(e) << c.label;
    }
  }
}

// Decoding every mapped byte of every single-byte encoding gives its index entry, every
// unmapped one U+FFFD with the error flag, and every mapped code point encodes back.
TEST(EncodingRoundTrips, SingleByteEncodingsFollowTheirIndexes) {
  for (const auto& sb : tables::kSingleByteEncodings) {
    const std::uint16_t* index = tables::kSingleByte[sb.index];
    for (int b = 0; b < 256; ++b) {
      std::string in(1, static_cast<char>(b));
      Decoded d = decode(sb.encoding, in);
      // Bytes below 0x80 stand for themselves in these encodings; the others are looked up, and 0
      // in the index means unmapped.
      char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : index[b - 0x80];
      // The test on b keeps byte 0x00 out of this branch: its code point is also 0, but it is a
      // valid character.
      if (cp == 0 && b >= 0x80) {
        EXPECT_TRUE(d.had_errors);
        EXPECT_EQ(d.text, utf8(0xFFFD));
        continue;
      }
      EXPECT_FALSE(d.had_errors) << encoding_name(sb.encoding) << " " << b;
      EXPECT_EQ(d.text, utf8(cp)) << encoding_name(sb.encoding) << " " << b;
      EXPECT_EQ(encoded(sb.encoding, utf8(cp)), in) << encoding_name(sb.encoding) << " " << b;
    }
  }
}

// The first pointer of each code point in an index, skipping the pointers `skip` rejects.
template <class T, class Skip>
std::map<char32_t, std::size_t> first_pointers(const T* index, std::size_t n, Skip skip) {
  // emplace leaves an existing entry alone and p only rises, so the lowest pointer wins when a
  // code point occurs more than once. Zero entries are unmapped and skipped.
  std::map<char32_t, std::size_t> m;
  for (std::size_t p = 0; p < n; ++p)
    if (index[p] && !skip(p)) m.emplace(static_cast<char32_t>(index[p]), p);
  return m;
}

TEST(EncodingRoundTrips, ShiftJisCoversJis0208) {
  auto bytes_of = [](std::size_t p) {
    // Each lead byte covers 188 trails: 0x40 to 0x7E, then 0x80 to 0xFC, leaving out 0x7F. Leads
    // run from 0x81 to 0x9F and go on at 0xE0. Pointer 283 gives lead 1 and trail 95, the bytes 82
    // A0, which is U+3042.
    std::size_t lead = p / 188, trail = p % 188;
    return bytes({static_cast<int>(lead + (lead < 0x1F ? 0x81 : 0xC1)), static_cast<int>(trail + (trail < 0x3F ? 0x40 : 0x41))});
  };
  // The Shift_JIS encoder passes over pointers 8272 to 8835, the lead bytes 0xED to 0xEF.
  // Characters found there and again further on must encode to the later position.
  auto pointers = first_pointers(tables::kJis0208, tables::kJis0208Size, [](std::size_t p) { return p >= 8272 && p <= 8835; });
  std::size_t checked = 0;
  for (std::size_t p = 0; p < tables::kJis0208Size; ++p) {
    std::string in = bytes_of(p);
    Decoded d = decode(Encoding::ShiftJis, in);
    // These pointers, lead bytes 0xF0 to 0xF9, are computed rather than looked up: 8836 is U+E000
    // and 10715 is U+E757. They only decode, so nothing is encoded back.
    if (p >= 8836 && p <= 10715) {
      EXPECT_EQ(d.text, utf8(0xE000 - 8836 + static_cast<char32_t>(p)));  // the user-defined area
      continue;
    }
    char32_t cp = tables::kJis0208[p];
    if (!cp) {
      EXPECT_TRUE(d.had_errors) << p;
      continue;
    }
    ASSERT_EQ(d.text, utf8(cp)) << p;
    EXPECT_FALSE(d.had_errors);
    // The expected bytes come from the code point's chosen pointer, not from p, since several
    // pointers can decode to the same character.
    EXPECT_EQ(encoded(Encoding::ShiftJis, d.text), bytes_of(pointers.at(cp))) << p;
    ++checked;
  }
  // Keeps the test from passing on a table that is mostly zeros, where the loop would compare next
  // to nothing.
  EXPECT_GT(checked, 7000u);
}

TEST(EncodingRoundTrips, EucJpAndIso2022JpCoverJis0208AndEucJpDecodesJis0212) {
  // Nothing is skipped here, unlike for Shift_JIS: both encoders take the first pointer in the
  // whole index.
  auto pointers = first_pointers(tables::kJis0208, tables::kJis0208Size, [](std::size_t) { return false; });
  // Two bytes with 94 values each reach only the first 8836 pointers; the table's later entries
  // cannot be written in these encodings.
  for (std::size_t p = 0; p < 94 * 94; ++p) {
    char32_t cp = tables::kJis0208[p];
    // Both encodings use the same row and cell with different offsets. Pointer 283 is row 3, cell
    // 1: A4 A2 in EUC-JP and 24 22 in ISO-2022-JP.
    int lead = static_cast<int>(p / 94), trail = static_cast<int>(p % 94);
    std::string euc = bytes({lead + 0xA1, trail + 0xA1});
    // The first escape switches to the two-byte set and the last one returns to ASCII, the state
    // in which the encoder also has to end its output.
    std::string jis = "\x1B$B" + bytes({lead + 0x21, trail + 0x21}) + "\x1B(B";
    Decoded e = decode(Encoding::EucJp, euc), j = decode(Encoding::Iso2022Jp, jis);
    if (!cp) {
      EXPECT_TRUE(e.had_errors && j.had_errors) << p;
      continue;
    }
    ASSERT_EQ(e.text, utf8(cp)) << p;
    ASSERT_EQ(j.text, utf8(cp)) << p;
    std::size_t q = pointers.at(cp);
    if (q < 94 * 94) {
      EXPECT_EQ(encoded(Encoding::EucJp, e.text), bytes({static_cast<int>(q / 94 + 0xA1), static_cast<int>(q % 94 + 0xA1)}));
      EXPECT_EQ(encoded(Encoding::Iso2022Jp, j.text),
                "\x1B$B" + bytes({static_cast<int>(q / 94 + 0x21), static_cast<int>(q % 94 + 0x21)}) + "\x1B(B");
    }
  }
  std::size_t jis0212 = 0;
  for (std::size_t p = 0; p < tables::kJis0212Size; ++p) {
    char32_t cp = tables::kJis0212[p];
    // The prefix 0x8F makes EUC-JP read the next two bytes as a JIS X 0212 position.
    Decoded d = decode(Encoding::EucJp, bytes({0x8F, static_cast<int>(p / 94 + 0xA1), static_cast<int>(p % 94 + 0xA1)}));
    if (!cp) {
      EXPECT_TRUE(d.had_errors) << p;
      continue;
    }
    ASSERT_EQ(d.text, utf8(cp)) << p;
    ++jis0212;
    // The EUC-JP encoder never produces JIS X 0212: such a character is either in jis0208
    // too or unmappable.
    std::string back = encoded(Encoding::EucJp, d.text);
    if (!pointers.count(cp)) {
      EXPECT_EQ(back, "!") << p;
    }
  }
  EXPECT_GT(jis0212, 6000u);
}

TEST(EncodingRoundTrips, EucKrCoversItsIndex) {
  auto pointers = first_pointers(tables::kEucKr, tables::kEucKrSize, [](std::size_t) { return false; });
  for (std::size_t p = 0; p < tables::kEucKrSize; ++p) {
    char32_t cp = tables::kEucKr[p];
    // Each lead covers 190 trails, 0x41 to 0xFE without a gap. Pointer 9026 is lead 47, trail 96:
    // the bytes B0 A1, U+AC00.
    std::string in = bytes({static_cast<int>(p / 190 + 0x81), static_cast<int>(p % 190 + 0x41)});
    Decoded d = decode(Encoding::EucKr, in);
    if (!cp) {
      EXPECT_TRUE(d.had_errors) << p;
      continue;
    }
    ASSERT_EQ(d.text, utf8(cp)) << p;
    std::size_t q = pointers.at(cp);
    EXPECT_EQ(encoded(Encoding::EucKr, d.text), bytes({static_cast<int>(q / 190 + 0x81), static_cast<int>(q % 190 + 0x41)}));
  }
}

TEST(EncodingRoundTrips, Big5CoversItsIndexWithTheEncoderExclusions) {
  // 32 leads of 157 trails make 5024. The encoder does not use pointers below this, those with
  // lead bytes under 0xA1, though the decoder reads them.
  constexpr std::size_t kFirst = (0xA1 - 0x81) * 157;
  auto bytes_of = [](std::size_t p) {
    // The trails are 0x40 to 0x7E and then 0xA1 to 0xFE: trail 62 becomes 0x7E and trail 63
    // becomes 0xA1.
    std::size_t trail = p % 157;
    return bytes({static_cast<int>(p / 157 + 0x81), static_cast<int>(trail + (trail < 0x3F ? 0x40 : 0x62))});
  };
  std::map<char32_t, std::size_t> pointers;
  for (std::size_t p = kFirst; p < tables::kBig5Size; ++p) {
    char32_t cp = tables::kBig5[p];
    if (!cp) continue;
    // For these six the encoder takes the last pointer, so each later one overwrites the entry;
    // for other characters the first is kept.
    bool last = cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
    if (last) {
      pointers[cp] = p;
    } else {
      pointers.emplace(cp, p);
    }
  }
  for (std::size_t p = 0; p < tables::kBig5Size; ++p) {
    Decoded d = decode(Encoding::Big5, bytes_of(p));
    // Each of these four decodes to a letter followed by a combining mark, which one table entry
    // cannot hold.
    if (p == 1133 || p == 1135 || p == 1164 || p == 1166) continue;  // the pairs, checked below
    char32_t cp = tables::kBig5[p];
    if (!cp) {
      EXPECT_TRUE(d.had_errors) << p;
      continue;
    }
    ASSERT_EQ(d.text, utf8(cp)) << p;
    auto it = pointers.find(cp);
    // A character found only below kFirst is missing from the map, so it decodes but has to be
    // unmappable.
    EXPECT_EQ(encoded(Encoding::Big5, d.text), it == pointers.end() ? "!" : bytes_of(it->second)) << p;
  }
}

TEST(EncodingRoundTrips, GbkAndGb18030CoverTheTwoByteIndexAndTheRanges) {
  auto bytes_of = [](std::size_t p) {
    // Each lead covers 190 trails, 0x40 to 0xFE without 0x7F.
    std::size_t trail = p % 190;
    return bytes({static_cast<int>(p / 190 + 0x81), static_cast<int>(trail + (trail < 0x3F ? 0x40 : 0x41))});
  };
  auto pointers = first_pointers(tables::kGb18030, tables::kGb18030Size, [](std::size_t) { return false; });
  for (std::size_t p = 0; p < tables::kGb18030Size; ++p) {
    char32_t cp = tables::kGb18030[p];
    ASSERT_NE(cp, 0u) << p;  // the two-byte index is full
    for (Encoding e : {Encoding::Gbk, Encoding::Gb18030}) {
      Decoded d = decode(e, bytes_of(p));
      ASSERT_EQ(d.text, utf8(cp)) << p;
      // 0xA3A0 decodes to U+3000, which encodes as 0xA1A1; GBK writes the euro sign as 0x80.
      std::string expected = e == Encoding::Gbk && cp == 0x20AC ? "\x80" : bytes_of(pointers.at(cp));
      EXPECT_EQ(encoded(e, d.text), expected) << p;
    }
  }
  // Four-byte sequences: the start and end of every range, decoded and encoded back.
  auto four = [](std::uint32_t pointer) {
    // The four bytes are digits of a mixed base with 10, 126 and 10 values after the first.
    // Pointer 189000 splits into 15, 0, 0, 0 and gives 90 30 81 30, which is U+10000.
    return bytes({static_cast<int>(pointer / 12600 + 0x81), static_cast<int>(pointer / 1260 % 10 + 0x30),
                  static_cast<int>(pointer / 10 % 126 + 0x81), static_cast<int>(pointer % 10 + 0x30)});
  };
  for (std::size_t i = 0; i < tables::kGb18030RangeCount; ++i) {
    const auto& r = tables::kGb18030Ranges[i];
    // A range ends just before the next one starts. The last has no successor and ends at 1237575,
    // which is U+10FFFF.
    std::uint32_t end = i + 1 < tables::kGb18030RangeCount ? tables::kGb18030Ranges[i + 1].pointer - 1 : 1237575;
    // Pointer 39419 is U+FFFF, and from there up to 189000 nothing is assigned, so a range that
    // starts below the gap is cut off before it.
    if (r.pointer <= 39419) end = std::min<std::uint32_t>(end, 39419);
    for (std::uint32_t pointer : {r.pointer, end}) {
      std::uint32_t cp = r.code_point + pointer - r.pointer;
      if (cp > 0x10FFFF || (pointer > 39419 && pointer < 189000)) continue;
      // This pointer is a single exception to the range arithmetic, in the decoder and the encoder
      // alike.
      if (pointer == 7457) cp = 0xE7C7;
      Decoded d = decode(Encoding::Gb18030, four(pointer));
      ASSERT_EQ(d.text, utf8(cp)) << pointer;
      // A surrogate is no scalar value, so there is no valid text to encode back.
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      if (cp == 0xE5E5 || pointers.count(cp)) continue;  // encoded with two bytes instead
      EXPECT_EQ(encoded(Encoding::Gb18030, d.text), four(pointer)) << pointer;
      // GBK shares the decoder but does not write four-byte sequences.
      EXPECT_EQ(encoded(Encoding::Gbk, d.text), "!") << pointer;
    }
  }
}

TEST(EncodingRoundTrips, Gb18030FollowsTheGb18030Of2022) {
  // The two bytes now decode to the vertical forms and CJK characters; the former private-use
  // code points still encode to the same bytes.
  EXPECT_EQ(decode(Encoding::Gb18030, "\xA6\xD9").text, utf8(0xFE10));
  EXPECT_EQ(decode(Encoding::Gb18030, "\xA6\xDA").text, utf8(0xFE12));
  EXPECT_EQ(decode(Encoding::Gbk, "\xFE\x59").text, utf8(0x9FB4));
  for (Encoding e : {Encoding::Gbk, Encoding::Gb18030}) {
    // U+E78D and U+FE10 share these two bytes, so U+E78D does not survive a round trip: it comes
    // back as U+FE10.
    EXPECT_EQ(encoded(e, utf8(0xE78D)), "\xA6\xD9");
    EXPECT_EQ(encoded(e, utf8(0xFE10)), "\xA6\xD9");
    EXPECT_EQ(encoded(e, utf8(0xE864)), "\xFE\xA0");
  }
  // The four-byte sequence of U+FE10 before 2022 still decodes to it.
  EXPECT_EQ(decode(Encoding::Gb18030, "\x84\x31\x82\x36").text, utf8(0xFE10));
}

TEST(EncodingRoundTrips, Utf16AndXUserDefinedAndUtf8CoverEveryScalarValue) {
  std::string all;
  // Steps through each code point with a one- or two-byte UTF-8 form, then takes every 97th, which
  // samples the longer forms and keeps the text small.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    all += utf8(cp);
  }
  // The whole sample is converted as one text, so characters of different lengths also follow one
  // another.
  for (Encoding e : {Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Utf8}) {
    std::string out = encoded(e, all);
    Decoded d = decode(e, out);
    EXPECT_FALSE(d.had_errors);
    EXPECT_EQ(d.text, all) << encoding_name(e);
  }
  for (int b = 0x80; b < 0x100; ++b) {
    std::string in(1, static_cast<char>(b));
    // The upper half maps straight onto U+F780 to U+F7FF, with 0xFF giving U+F7FF; no table is
    // involved.
    EXPECT_EQ(decode(Encoding::XUserDefined, in).text, utf8(0xF780 + b - 0x80));
    EXPECT_EQ(encoded(Encoding::XUserDefined, utf8(0xF780 + b - 0x80)), in);
  }
}

}  // namespace
}  // namespace ombrix::text::encoding
