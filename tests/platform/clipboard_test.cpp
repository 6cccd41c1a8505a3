// The clipboard's byte forms and the in-memory clipboard of browser mode.
#include <gtest/gtest.h>

#include "platform/clipboard_codec.h"
#include "platform/file_clipboard.h"
#include "support/command_harness.h"

namespace ombrix::platform {
namespace {

using testing::CommandHarness;
using testing::error_of;
using testing::json_of;

TEST(DropFiles, ByteLayout) {
  // The block opens with a 20-byte little-endian header: its first field, 0x14, is the offset
  // where the paths begin, and its last field, 1, marks them as UTF-16. Each path ends in a
  // two-byte NUL and one more NUL closes the list.
  std::string block = encode_drop_files({"/a", "\xF0\x9F\x98\x80"});
  std::string want("\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\x01\0\0\0", 20);
  want += std::string("/\0a\0\0\0", 6);
  want += std::string("\x3D\xD8\x00\xDE\0\0", 6);  // U+1F600 as a surrogate pair
  want += std::string("\0\0", 2);
  EXPECT_EQ(block, want);
  // Counted in 16-bit units, "/a" takes 2 and the emoji takes 2 as a surrogate pair, each plus its
  // NUL, then the closing NUL: 20 + 2 * 7 = 34 bytes.
  EXPECT_EQ(block.size(), 20u + 2 * ((2 + 1) + (2 + 1) + 1));
  EXPECT_EQ(decode_drop_files(block), (std::vector<std::string>{"/a", "\xF0\x9F\x98\x80"}));
}

TEST(DropFiles, MalformedBlocksReadAsNothing) {
  std::string good = encode_drop_files({"/x"});
  // The good block has 28 bytes. Ten bytes cannot hold the header, 26 lack the NUL that closes the
  // list, and 24 end right after "/x" without even the path's own NUL.
  for (const auto& bad : {std::string(10, '\0'), good.substr(0, good.size() - 2), good.substr(0, 24)})
    EXPECT_FALSE(decode_drop_files(bad).has_value());
  // A well-formed block without paths gives an empty list, which callers can tell from the missing
  // value of a malformed one.
  EXPECT_EQ(decode_drop_files(encode_drop_files({})), std::vector<std::string>{});
  std::string lone = good;
  // Offset 20 is the first unit after the header, so the slash becomes 0xD800 and decodes to
  // U+FFFD while the x after it survives.
  lone[20] = '\x00';
  lone[21] = '\xD8';  // an unpaired surrogate
  EXPECT_EQ(decode_drop_files(lone), (std::vector<std::string>{"\xEF\xBF\xBDx"}));
}

TEST(DropEffect, CutOnlyForMoveWithoutCopy) {
  EXPECT_EQ(encode_drop_effect(true), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(encode_drop_effect(false), std::string("\x05\0\0\0", 4));
  struct Case {
    std::string bytes;
    bool cut;
  };
  // Bit 2 means move and bit 1 means copy: 5 and 3 both contain the copy bit, so neither is a cut.
  // A value shorter than four bytes also reads as a copy.
  for (const auto& c : std::vector<Case>{{std::string("\x02\0\0\0", 4), true},
                                         {std::string("\x05\0\0\0", 4), false},
                                         {std::string("\x03\0\0\0", 4), false},
                                         {std::string("\x02\0", 2), false},
                                         {"", false}})
    EXPECT_EQ(decode_drop_effect(c.bytes), c.cut);
}

TEST(DesktopForms, GnomeCopiedFilesAndUriList) {
  ClipboardFiles files{{"/home/u/a b.txt", "/t/\xC3\xA9%"}, true};
  std::string text = encode_gnome_copied_files(files);
  // Escaping works on UTF-8 bytes, so one accented letter becomes two escapes. The percent sign is
  // escaped too, or decoding could not restore it, and slashes stay.
  EXPECT_EQ(text, "cut\nfile:///home/u/a%20b.txt\nfile:///t/%C3%A9%25");
  auto back = decode_gnome_copied_files(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->paths, files.paths);
  EXPECT_TRUE(back->cut);
  EXPECT_EQ(encode_uri_list({"/a"}), "file:///a\r\n");
  // What a browser or another program offers: comments and web addresses are no files.
  EXPECT_EQ(decode_uri_list("# from a browser\r\nhttps://x/y\r\nfile:///a%20b\r\nfile://localhost/c\nfile:///bad%2"),
            (std::vector<std::string>{"/a b", "/c"}));
  // One bad line rejects the whole text here, whereas decode_uri_list skips the entries it cannot
  // use.
  for (auto bad : {"", "move\nfile:///a", "copy\nhttp://x/a", "copy\nfile:///a%2", "copy\nfile:///a%00"})
    EXPECT_FALSE(decode_gnome_copied_files(bad)) << bad;
}

TEST(MemoryClipboard, RoundTripThroughCommands) {
  CommandHarness h;
  EXPECT_EQ(json_of(h.call("files_from_clipboard")), (Json{{"paths", Json::array()}, {"cut", false}}));
  std::vector<std::string> paths{"/x/\xF0\x9F\x98\x80.txt", "/y"};
  EXPECT_TRUE(std::get<Json>(h.call("files_to_clipboard", Json{{"paths", paths}, {"cut", false}})).is_null());
  EXPECT_EQ(json_of(h.call("files_from_clipboard")), (Json{{"paths", paths}, {"cut", false}}));
  // An empty list is refused and the old list stays.
  EXPECT_EQ(error_of(h.call("files_to_clipboard", Json{{"paths", Json::array()}, {"cut", true}})), kNoFilesText);
  EXPECT_EQ(json_of(h.call("files_from_clipboard"))["paths"], paths);
}

TEST(MemoryClipboard, ReadsTheHeldBytesByTheReadingRules) {
  MemoryClipboard clip;
  ASSERT_TRUE(clip.put({{"/a"}, true}));
  EXPECT_EQ(clip.formats().at(kDropFilesFormat), encode_drop_files({"/a"}));
  clip.set_format(kDropFilesFormat, encode_drop_files({}));
  auto empty_list = clip.get();
  EXPECT_TRUE(empty_list->paths.empty());
  EXPECT_TRUE(empty_list->cut);  // the effect is still read
  // An unreadable path list also turns cut off, although the move effect is still held.
  clip.set_format(kDropFilesFormat, "broken");
  EXPECT_FALSE(clip.get()->cut);
  clip.clear();
  EXPECT_TRUE(clip.get()->paths.empty());
}

}  // namespace
}  // namespace ombrix::platform
