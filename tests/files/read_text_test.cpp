// `fs_read_text` and `fs_read_text_rest` through the program's dispatcher: the packed answer
// byte for byte, decoding, the head/rest split with the held-rests table, and bad input.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "files/read_text.h"
#include "support/command_harness.h"

namespace ombrix::files {
namespace {

using ombrix::testing::CommandHarness;
using ombrix::testing::ScratchDir;

// Runs the text reading commands on files written for each case and checks the packed reply, its
// header and its text. Most tests go through read_text, which sends fs_read_text and splits the
// reply into header and text; where the header carries a rest token, the remainder is fetched with
// fs_read_text_rest and joined to the head. Tokens count up from 0 within one harness, so the
// tests that expect fixed numbers depend on a fresh harness and on the order of their reads. The
// later tests use files above 1 MiB, made by mixed_text and compared by same_text.
void set_mtime(const std::string& path, long sec, long nsec) {
  struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Read {
  Json header;
  // The header exactly as sent, kept beside the parsed one because key order and spacing can only
  // be checked on the text.
  std::string header_text;
  std::string text;
};

// Reads through the command and takes the packed answer apart.
Read read_text(CommandHarness& c, const std::string& path, Json extra = Json::object()) {
  Json args = {{"path", path}};
  // Extra arguments are merged over the path, so a test can add a head or an encoding.
  for (auto& [k, v] : extra.items()) args[k] = v;
  std::string reply = ombrix::testing::bytes_of(c.call("fs_read_text", args));
  auto u = ombrix::testing::unpack(reply);
  // A reply that does not unpack is returned as a string in the header, with the raw bytes in it
  // for the failure message.
  if (!u) return {Json("<bad reply: " + reply + ">"), "", ""};
  return {Json::parse(u->header), u->header, u->text};
}

TEST(ReadText, AnswersThePackedReplyByteForByte) {
  ScratchDir dir;
  CommandHarness c;
  // The quote and the backslash in the name have to be escaped in the header's JSON.
  std::string path = dir / "we\"ird\\name.txt";
  // 14 bytes, as the accented letter takes two. One CRLF and one LF make the breaks mixed, and
  // CRLF is the one reported.
  ombrix::testing::write_file(path, "h\xC3\xA9llo\r\nworld\n");
  set_mtime(path, 1700000000, 123456789);
  std::string header = "{\"path\":\"" + dir.path().string() + "/we\\\"ird\\\\name.txt\",\"content\":\"\",\"encoding\":\"UTF-8\","
                       "\"hasBom\":false,\"eol\":\"CRLF\",\"size\":14,\"modifiedMs\":1700000000123,"
                       "\"hadDecodeErrors\":false,\"looksBinary\":false,\"mixedEol\":true}";
  std::string expected;
  auto n = static_cast<std::uint32_t>(header.size());
  // The length goes in front as four bytes, lowest first. It counts the header alone; the text
  // follows without a length of its own.
  for (int i = 0; i < 4; ++i) expected += static_cast<char>((n >> (8 * i)) & 0xFF);
  expected += header + "h\xC3\xA9llo\r\nworld\n";
  EXPECT_EQ(ombrix::testing::bytes_of(c.call("fs_read_text", Json{{"path", path}})), expected);
}

TEST(ReadText, DecodesByMarkLabelOrDetector) {
  ScratchDir dir;
  CommandHarness c;
  struct Case {
    std::string bytes;
    Json extra;
    std::string encoding;
    bool has_bom;
    std::string text;
    bool errors;
    bool binary;
  };
  // A mark wins over the requested label, as the windows-1252 case with a UTF-8 mark shows. A
  // label that is unknown or null falls back to detection. Strings with NUL bytes are given with
  // their length, as they would otherwise end early.
  std::vector<Case> cases = {
      {"", Json::object(), "UTF-8", false, "", false, false},
      {"\xEF\xBB\xBF", Json::object(), "UTF-8", true, "", false, false},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", Json::object(), "UTF-8", true, "\xEF\xBB\xBFx", false, false},  // a second mark stays
      {std::string("\xFF\xFEh\0i\0\n\0", 8), Json::object(), "UTF-16LE", true, "hi\n", false, false},
      {std::string("\xFE\xFF\0h\0i", 6), Json::object(), "UTF-16BE", true, "hi", false, false},
      {"\xEF\xBB\xBFok", Json{{"encoding", "windows-1252"}}, "UTF-8", true, "ok", false, false},
      {"caf\xE9", Json{{"encoding", "ISO-8859-1"}}, "windows-1252", false, "caf\xC3\xA9", false, false},
      {"caf\xC3\xA9", Json{{"encoding", "nonsense"}}, "UTF-8", false, "caf\xC3\xA9", false, false},
      {"caf\xC3\xA9", Json{{"encoding", nullptr}}, "UTF-8", false, "caf\xC3\xA9", false, false},
      {"\x82\xA0", Json{{"encoding", "sjis"}}, "Shift_JIS", false, "\xE3\x81\x82", false, false},
      {"bad \xFF utf8", Json{{"encoding", "utf-8"}}, "UTF-8", false, "bad \xEF\xBF\xBD utf8", true, false},
      // The replacement encoding: any bytes at all are one U+FFFD and an error.
      {"caf\xC3\xA9", Json{{"encoding", "replacement"}}, "replacement", false, "\xEF\xBF\xBD", true, false},
      {"\x1B$)Cx", Json{{"encoding", "iso-2022-kr"}}, "replacement", false, "\xEF\xBF\xBD", true, false},
      {std::string("ELF\0\x01\x02\x03\x04\x05", 9), Json::object(), "UTF-8", false, std::string("ELF\0\x01\x02\x03\x04\x05", 9), false, true},
  };
  int i = 0;
  for (const auto& k : cases) {
    std::string path = dir / ("f" + std::to_string(i++));
    ombrix::testing::write_file(path, k.bytes);
    Read r = read_text(c, path, k.extra);
    EXPECT_EQ(r.header["encoding"], k.encoding) << path;
    EXPECT_EQ(r.header["hasBom"], k.has_bom) << path;
    EXPECT_EQ(r.text, k.text) << path;
    EXPECT_EQ(r.header["hadDecodeErrors"], k.errors) << path;
    EXPECT_EQ(r.header["looksBinary"], k.binary) << path;
    // The size counts the bytes on disk, mark included: the UTF-16LE case has size 8 for a text of
    // 3 bytes.
    EXPECT_EQ(r.header["size"], k.bytes.size()) << path;
    EXPECT_FALSE(r.header.contains("rest"));
  }
}

TEST(ReadText, EmptyFileHasTheDefaults) {
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "empty", "");
  // A time before 1970 would be negative in milliseconds; the header is expected to hold 0
  // instead.
  set_mtime(dir / "empty", -5, 0);  // before 1970
  Read r = read_text(c, dir / "empty");
  // With no line break to go by, eol is reported as CRLF and the breaks count as not mixed.
  EXPECT_EQ(r.header_text, "{\"path\":\"" + dir.path().string() + "/empty\",\"content\":\"\",\"encoding\":\"UTF-8\",\"hasBom\":false,"
                           "\"eol\":\"CRLF\",\"size\":0,\"modifiedMs\":0,\"hadDecodeErrors\":false,"
                           "\"looksBinary\":false,\"mixedEol\":false}");
  EXPECT_EQ(r.text, "");
}

TEST(ReadText, ALongTextIsSplitAndItsRestFetchedOnce) {
  ScratchDir dir;
  CommandHarness c;
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  std::string path = dir / "long.txt";
  ombrix::testing::write_file(path, text);
  // A text is split when it is at least four heads long. The 100 lines make 790 bytes, so head is
  // 197: four of them are 788 and split, while four of 198 are 792 and do not.
  std::uint64_t head = text.size() / 4;

  // One byte short of four heads: no split.
  Read whole = read_text(c, path, Json{{"head", head + 1}});
  EXPECT_FALSE(whole.header.contains("rest"));
  EXPECT_EQ(whole.text, text);

  Read r = read_text(c, path, Json{{"head", head}});
  ASSERT_TRUE(r.header.contains("rest"));
  EXPECT_EQ(r.header["rest"], 0);  // the first taker of the counter gets 0
  EXPECT_TRUE(r.header_text.ends_with(",\"rest\":0}"));
  EXPECT_EQ(r.text.back(), '\n');  // cut after a line feed
  EXPECT_LE(r.text.size(), head);
  // The cut moves back to a line end, but must not give up more than half of the requested head.
  EXPECT_GE(r.text.size(), head / 2);
  std::string rest = ombrix::testing::bytes_of(c.call("fs_read_text_rest", Json{{"token", 0}}));
  EXPECT_EQ(r.text + rest, text);
  // Fetching a rest removes it from the table, so the same token fails the second time.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text_rest", Json{{"token", 0}})), "this part of the file is no longer held");
  // Large documents count on their own: the next rest is 1 whatever they took.
  EXPECT_EQ(c.state.take_big_doc_id(), 1u);
  EXPECT_EQ(read_text(c, path, Json{{"head", head}}).header["rest"], 1);
}

TEST(ReadText, TheNinthHeldRestEmptiesTheTable) {
  ScratchDir dir;
  CommandHarness c;
  // Exactly four heads of 1000, the smallest length that splits. There is no line feed to cut
  // after, so the head is the full 1000 bytes and the rest is 3000.
  std::string text(4000, 'x');
  ombrix::testing::write_file(dir / "t", text);
  // Tokens 0 to 7 fill the table. Storing the ninth clears the earlier eight first, so token 8 is
  // the one that can still be fetched.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(read_text(c, dir / "t", Json{{"head", 1000}}).header["rest"], i);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text_rest", Json{{"token", i}})), "this part of the file is no longer held");
  EXPECT_EQ(ombrix::testing::bytes_of(c.call("fs_read_text_rest", Json{{"token", 8}})), std::string(3000, 'x'));
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text_rest", Json{{"token", 8}})), "this part of the file is no longer held");
}

TEST(ReadText, HugeAndZeroHeadsDoNotSplit) {
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "t", std::string(100, 'y'));
  // The last value is 2 to the power of 62. Four times that wraps to 0 in 64 bits, so a check that
  // multiplied the head would take this 100-byte file for long enough to split.
  for (Json head : {Json(0), Json(UINT64_MAX), Json(UINT64_MAX / 4 + 1)}) {
    Read r = read_text(c, dir / "t", Json{{"head", head}});
    EXPECT_FALSE(r.header.contains("rest")) << head;
    EXPECT_EQ(r.text.size(), 100u);
  }
}

TEST(ReadText, RefusesWhatIsNoRegularFileOrTooLarge) {
  ScratchDir dir;
  CommandHarness c;
  // A blocking open of a FIFO for reading waits until a writer appears, so the command has to
  // refuse it without getting stuck there.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // A sparse file just over the ceiling costs no disk space.
  int fd = ::open((dir / "huge").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // One byte above the limit, so the case sits right at the edge of what is refused.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxTextFileSize + 1)), 0);
  ::close(fd);
  struct Case {
    std::string path;
    std::string error;
  };
  // The device never reaches an end of file, so it has to be refused by its type and not by its
  // size. For the empty path the message starts straight with the colon.
  std::vector<Case> cases = {
      {dir / "missing", dir / "missing: No such file or directory (os error 2)"},
      {dir / "missing/below", dir / "missing/below: No such file or directory (os error 2)"},
      {dir / "folder", dir / "folder: not a regular file"},
      {dir / "fifo", dir / "fifo: not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir / "huge", dir / "huge: file too large for the text editor"},
      {"", ": No such file or directory (os error 2)"},
  };
  for (const auto& k : cases) EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text", Json{{"path", k.path}})), k.error);
}

TEST(ReadText, ArgumentsAreCheckedByTheDispatcher) {
  // No file is made here: the arguments are refused before the path /x is looked at.
  CommandHarness c;
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text", Json::object())),
            "invalid args `path` for command `fs_read_text`: command fs_read_text missing required key path");
  // A number sent as a string is not converted. A negative token, in contrast, has the right type
  // and is refused for its value.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text", Json{{"path", "/x"}, {"head", "10"}})),
            "invalid args `head` for command `fs_read_text`: invalid type: string \"10\", expected u64");
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text", Json{{"path", "/x"}, {"encoding", 5}})),
            "invalid args `encoding` for command `fs_read_text`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_read_text_rest", Json{{"token", -1}})),
            "invalid args `token` for command `fs_read_text_rest`: invalid value: integer `-1`, expected u32");
}

TEST(ReadText, DecodesLegacyFilesWithTheirLineEndings) {
  ScratchDir dir;
  CommandHarness c;
  // Shift_JIS with CR line ends, forced.
  ombrix::testing::write_file(dir / "sjis", "\x82\xA0\r\x82\xA2\r");
  Read r = read_text(c, dir / "sjis", Json{{"encoding", "shift_jis"}});
  EXPECT_EQ(r.text, "\xE3\x81\x82\r\xE3\x81\x84\r");
  EXPECT_EQ(r.header["eol"], "CR");
  EXPECT_EQ(r.header["mixedEol"], false);
  // The size is that of the Shift_JIS bytes, two characters of 2 and two CRs. The decoded text has
  // 8 bytes, as each character takes 3 in UTF-8.
  EXPECT_EQ(r.header["size"], 6);
}

// Equality of long texts, reporting where they part (a diff of megabytes would not help).
::testing::AssertionResult same_text(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  // If one text is the start of the other, this ends at the shorter length, where substr still
  // works and gives an empty string.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size() << ", first difference at "
                                       << at << ": " << ::testing::PrintToString(a.substr(at, 12)) << " vs "
                                       << ::testing::PrintToString(b.substr(at, 12));
}

// Files beyond the first read (1 MiB) take the streaming path for UTF-8; characters of every
// width straddle the first read's end and the later pieces' ends.
std::string mixed_text(std::size_t bytes, const std::string& eol = "\n") {
  const std::string pattern = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";  // 1 + 2 + 3 + 4 + 1 bytes
  std::string out;
  out.reserve(bytes + 64);
  // Lines hold one to seven patterns in turn, so the breaks do not fall at a fixed distance. Whole
  // lines are added until the size is reached; the result may be a little longer than asked, but
  // never ends inside a character.
  for (std::size_t line = 0; out.size() < bytes; ++line) {
    for (std::size_t k = 0; k < 1 + line % 7; ++k) out += pattern;
    out += eol;
  }
  return out;
}

TEST(ReadTextLarge, StreamsWellFormedUtf8WholeAndExact) {
  ScratchDir dir;
  CommandHarness c;
  // The prefixes shift the text by 0, 3, 1 and 2 bytes, so the end of the first read falls on
  // different bytes of the pattern.
  for (std::string prefix : {std::string(), std::string("\xEF\xBB\xBF"), std::string("x"), std::string("xy")}) {
    std::string text = mixed_text(3 * 1024 * 1024 + 77);
    std::string path = dir / "big.txt";
    ombrix::testing::write_file(path, prefix + text);
    Read r = read_text(c, path);
    bool bom = prefix.size() == 3;
    // The mark is taken off the text but still counted in the size checked below.
    EXPECT_TRUE(same_text(r.text, bom ? text : prefix + text));
    EXPECT_EQ(r.header["hasBom"], bom);
    EXPECT_EQ(r.header["eol"], "LF");
    EXPECT_EQ(r.header["hadDecodeErrors"], false);
    EXPECT_EQ(r.header["size"], prefix.size() + text.size());
    // The header is the same text the general path writes: every key, in the fixed order.
    Json h = Json::object();
    h["path"] = path;
    h["content"] = "";
    h["encoding"] = "UTF-8";
    h["hasBom"] = bom;
    h["eol"] = "LF";
    h["size"] = prefix.size() + text.size();
    // Taken from the answer itself because the file's time is not set here; the other values are
    // known beforehand.
    h["modifiedMs"] = r.header["modifiedMs"];
    h["hadDecodeErrors"] = false;
    h["looksBinary"] = false;
    h["mixedEol"] = false;
    EXPECT_EQ(r.header_text, h.dump());
  }
}

TEST(ReadTextLarge, BrokenUtf8AfterTheFirstMebibyteIsDecodedWithReplacements) {
  ScratchDir dir;
  CommandHarness c;
  std::string text = mixed_text(3 * 1024 * 1024);
  // Searching from 2500000 puts the bad byte well past the first 1048576 bytes, so what is read
  // first is still well formed.
  std::size_t at = text.find('a', 2500000);  // a character boundary
  std::string broken = text;
  broken.insert(at, "\xFF");
  broken += "\xE2\x82";  // cut short at the very end
  ombrix::testing::write_file(dir / "b.txt", broken);
  Read r = read_text(c, dir / "b.txt");
  std::string expected = text;
  expected.insert(at, "\xEF\xBF\xBD");
  // The two bytes of the cut character give one replacement together, not one each.
  expected += "\xEF\xBF\xBD";
  EXPECT_EQ(r.header["hadDecodeErrors"], true);
  EXPECT_TRUE(same_text(r.text, expected));
}

TEST(ReadTextLarge, LineEndsThatAppearLateStillGiveAnExactHeader) {
  ScratchDir dir;
  CommandHarness c;
  // No break in the first read, so its guess ("CRLF") differs from the outcome ("LF").
  std::string text = std::string(1200000, 'q') + mixed_text(600000);
  ombrix::testing::write_file(dir / "late.txt", text);
  Read r = read_text(c, dir / "late.txt");
  EXPECT_EQ(r.header["eol"], "LF");
  EXPECT_TRUE(same_text(r.text, text));
  // Both searches must stop at the same place, so the first eol key in the header text is the one
  // with the value LF. A guess left in front of it would make them differ.
  EXPECT_EQ(r.header_text.find("\"eol\":\"LF\""), r.header_text.find("\"eol\""));
  // CR-only breaks that start late.
  std::string cr = std::string(1200000, 'q') + mixed_text(600000, "\r");
  // The 1200000 bytes without a break reach past the first 1 MiB here too, so the CRs are first
  // met in the later pieces.
  ombrix::testing::write_file(dir / "late-cr.txt", cr);
  Read k = read_text(c, dir / "late-cr.txt");
  EXPECT_EQ(k.header["eol"], "CR");
  EXPECT_EQ(k.header["mixedEol"], false);
  EXPECT_TRUE(same_text(k.text, cr));
}

TEST(ReadTextLarge, SplitsALargeFileAndHoldsTheRest) {
  ScratchDir dir;
  CommandHarness c;
  std::string text = mixed_text(5 * 1024 * 1024, "\r\n");
  ombrix::testing::write_file(dir / "s.txt", text);
  // Four heads of 262144 make 1 MiB, well below the 5 MiB of text, so this read must split.
  Read r = read_text(c, dir / "s.txt", Json{{"head", 262144}});
  ASSERT_TRUE(r.header.contains("rest"));
  EXPECT_EQ(r.header["eol"], "CRLF");
  EXPECT_LE(r.text.size(), 262144u);
  // The cut must fall after the whole CRLF and not between its two bytes.
  EXPECT_TRUE(r.text.ends_with("\r\n"));
  std::string rest = ombrix::testing::bytes_of(c.call("fs_read_text_rest", Json{{"token", r.header["rest"]}}));
  EXPECT_TRUE(same_text(r.text + rest, text));

  // A broken byte in the rest: the general path splits the same way.
  std::string broken = text;
  // This offset must hold a one-byte character, or the leftovers of a longer one would add
  // replacements. The lines repeat every 322 bytes; 12422 rounds end at 3999884, and 116 bytes
  // further is the CR of the fourth line. Check this again when the pattern or the offset changes.
  broken[4000000] = '\xFF';
  ombrix::testing::write_file(dir / "sb.txt", broken);
  Read b = read_text(c, dir / "sb.txt", Json{{"head", 262144}});
  EXPECT_EQ(b.header["hadDecodeErrors"], true);
  std::string brest = ombrix::testing::bytes_of(c.call("fs_read_text_rest", Json{{"token", b.header["rest"]}}));
  std::string expected = text;
  expected.replace(4000000, 1, "\xEF\xBF\xBD");
  EXPECT_TRUE(same_text(b.text + brest, expected));
  // The bad byte lies far behind the head, so both files must be cut at the same place although
  // they are decoded in different ways.
  EXPECT_TRUE(same_text(b.text, r.text));
}

TEST(ReadTextLarge, LegacyFilesBeyondTheFirstReadDecodeWhole) {
  ScratchDir dir;
  CommandHarness c;
  std::string sjis;
  std::string utf8;
  // Each round adds 6 bytes of Shift_JIS and 8 of UTF-8, so the expected text is built alongside
  // the input, independent of the decoder being tested.
  while (sjis.size() < 2 * 1024 * 1024) {
    sjis += "\x82\xA0\x88\x9F\r\n";  // あ亜
    utf8 += "\xE3\x81\x82\xE4\xBA\x9C\r\n";
  }
  ombrix::testing::write_file(dir / "j.txt", sjis);
  Read r = read_text(c, dir / "j.txt", Json{{"encoding", "shift_jis"}});
  EXPECT_EQ(r.header["encoding"], "Shift_JIS");
  EXPECT_TRUE(same_text(r.text, utf8));
  EXPECT_EQ(r.header["eol"], "CRLF");
}

}  // namespace
}  // namespace ombrix::files
