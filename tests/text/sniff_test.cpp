// Choosing a file's encoding: byte-order marks, forced labels, and the detector's rules.
#include "text/encoding/sniff.h"

#include <gtest/gtest.h>

#include "text/encoding/encoder.h"

namespace ombrix::text::encoding {
namespace {


std::string name_of(Encoding e) { return std::string(encoding_name(e)); }

std::string detected(const std::string& bytes, std::optional<std::string_view> label = std::nullopt) {
  auto d = detect_encoding(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), label);
  return name_of(d.encoding) + "/" + std::to_string(d.bom_length);
}

std::string in(Encoding e, const std::string& utf8, int times = 8) {
  std::string text;
  for (int i = 0; i < times; ++i) text += utf8;
  std::string out;
  EXPECT_EQ(encode(e, text, &out).count, 0u) << name_of(e);
  return out;
}

TEST(DetectEncoding, AByteOrderMarkWinsOverEverything) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> label;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"\xEF\xBB\xBFhello", "windows-1252", "UTF-8/3"},
      {"\xEF\xBB\xBF", std::nullopt, "UTF-8/3"},
      {"\xFF\xFEh\0", "Shift_JIS", "UTF-16LE/2"},
      {"\xFE\xFF\0h", std::nullopt, "UTF-16BE/2"},
      {std::string("\xFF\xFE\0\0", 4), std::nullopt, "UTF-16LE/2"},  // UTF-32 marks are not special
      {"\xEF\xBB", std::nullopt, "windows-1252/0"},                    // two bytes are no UTF-8 mark
      {"\xFF", std::nullopt, "windows-1252/0"},
  };
  for (const auto& c : cases) EXPECT_EQ(detected(c.bytes, c.label), c.expected) << ::testing::PrintToString(c.bytes);
}

TEST(DetectEncoding, AKnownLabelIsUsedAndAnUnknownOneIgnored) {
  EXPECT_EQ(detected("caf\xC3\xA9", "ISO-8859-1"), "windows-1252/0");
  EXPECT_EQ(detected("caf\xC3\xA9", "  Shift_JIS "), "Shift_JIS/0");
  EXPECT_EQ(detected("abc", "utf-16"), "UTF-16LE/0");
  EXPECT_EQ(detected("caf\xC3\xA9", "no-such-encoding"), "UTF-8/0");
  EXPECT_EQ(detected("caf\xC3\xA9", ""), "UTF-8/0");
  // A forced replacement label stays possible; only the detector never answers it.
  EXPECT_EQ(detected("abc", "iso-2022-kr"), "replacement/0");
}

TEST(DetectEncoding, AsciiAndWellFormedUtf8AreUtf8) {
  EXPECT_EQ(detected(""), "UTF-8/0");
  EXPECT_EQ(detected("plain ASCII text\r\n"), "UTF-8/0");
  EXPECT_EQ(detected("caf\xC3\xA9"), "UTF-8/0");  // a detector alone calls this windows-1250
  EXPECT_EQ(detected(std::string("\0\x01\x02", 3)), "UTF-8/0");
}

TEST(DetectEncoding, Utf8CutByTheSampleIsStillUtf8) {
  // The three-byte euro sign straddles the end of the 1 MiB sample.
  std::string big(kDetectorSample - 1, 'a');
  big += "\xE2\x82\xAC tail";
  EXPECT_EQ(detected(big), "UTF-8/0");
  // A file that ends inside a sequence is whole, so that sequence is an error.
  std::string cut(1000, 'a');
  cut += "\xE2\x82";
  EXPECT_NE(detected(cut), "UTF-8/0");
}

TEST(DetectEncoding, EscapeSequencesMakeIso2022JpOnlyWhenTheyReadAsIt) {
  std::string jis = in(Encoding::Iso2022Jp, "日本語のテキストです。");
  EXPECT_EQ(detected(jis), "ISO-2022-JP/0");
  // ISO-2022-KR and HZ are ASCII too, and must not become the replacement encoding.
  EXPECT_EQ(detected("\x1B$)C\x0E\x21\x21\x0F text"), "UTF-8/0");
  EXPECT_EQ(detected("~{<:Ky2;S{#,NpJ)l6HK!#~}"), "UTF-8/0");
  // Only a switch out of ASCII counts.
  EXPECT_EQ(detected("\x1B(Bjust ascii"), "UTF-8/0");
  // A sample cut in the middle of an escape sequence.
  std::string long_jis(kDetectorSample - 2, 'a');
  long_jis = "\x1B$B\x24\x22\x1B(B" + long_jis + "\x1B$B\x24\x22";
  EXPECT_EQ(detected(long_jis), "ISO-2022-JP/0");
}

TEST(DetectEncoding, TheDetectorFindsLegacyEncodings) {
  struct Case {
    Encoding encoding;
    std::string text;
  };
  std::vector<Case> cases = {
      {Encoding::ShiftJis, "日本語のテキストファイルを開いて、文字コードを自動的に判定します。これは試験のための文章です。"},
      {Encoding::EucJp, "日本語のテキストファイルを開いて、文字コードを自動的に判定します。これは試験のための文章です。"},
      {Encoding::Windows1251, "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний. "},
      {Encoding::Koi8R, "Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация южных губерний. "},
      {Encoding::EucKr, "한국어 텍스트 파일의 인코딩을 자동으로 감지합니다. 이것은 시험을 위한 문장입니다. "},
      {Encoding::Gb18030, "中文文本文件的编码自动检测。这是一个用于测试的句子，我们希望它足够长。"},
      {Encoding::Big5, "繁體中文的編碼自動檢測。這是一個用於測試的句子，我們希望它足夠長。"},
  };
  for (const auto& c : cases) {
    std::string bytes = in(c.encoding, c.text);
    EXPECT_EQ(detected(bytes), name_of(c.encoding) + "/0") << name_of(c.encoding);
  }
}

TEST(DetectEncoding, WindowsCodePagesWinOverIsoWhenC1BytesAppear) {
  // "ź" is 0x9F in windows-1250: a control character in ISO-8859-2.
  std::string polish = in(Encoding::Windows1250, "Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig. Źdźbło. ");
  EXPECT_EQ(detected(polish), "windows-1250/0");
  std::string greek = in(Encoding::Windows1253, "“Ξεσκεπάζω την ψυχοφθόρα βδελυγμία”, είπε ο δάσκαλος. ");
  EXPECT_EQ(detected(greek), "windows-1253/0");
}

TEST(DetectEncoding, TheDetectorNeverAnswersUtf16OrReplacement) {
  // UTF-16 without a mark, binary data and random bytes all get a legacy encoding.
  std::string utf16 = in(Encoding::Utf16LE, "text without a mark ", 20);
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  for (const std::string& bytes : {utf16, noise, std::string("caf\xE9")}) {
    std::string name = detected(bytes);
    for (const char* bad : {"UTF-16LE", "UTF-16BE", "replacement", "ISO-2022-JP", "x-user-defined"})
      EXPECT_NE(name.substr(0, name.find('/')), bad);
  }
}

TEST(DetectEncoding, WesternTextIsWindows1252) {
  std::string french = in(Encoding::Windows1252,
                          "« Le cœur déçu mais l’âme plutôt naïve », Louÿs rêva de crapaüter en canoë au-delà des îles. ");
  EXPECT_EQ(detected(french), "windows-1252/0");
}

}  // namespace
}  // namespace ombrix::text::encoding
