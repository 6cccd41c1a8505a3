// Large documents whose files change under them or are not what they are shown as: a base
// cut short by another program, a file renamed over the document's own, and text in
// another encoding read as UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bigfile/save.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::TempDir;
using testing::read_file;

using testing::numbered;

// A dirty document whose file was cut short: what it still has is saved anywhere; what it
// lost is named, lines and bytes, and nothing is written.
TEST(BigOutsideChanges, TruncatedBaseSavesWhatItHasAndNamesWhatItLost) {
  TempDir dir;
  Fixture f;
  std::string text = numbered(3000);  // "n0\n" .. "n2999\n"
  auto p = dir.write("doc.log", text);
  rpc::Id id = f.open_indexed(p);
  // Lines 1..3000 become one line of our own followed by the file's first 100 lines.
  f.ok("big_delete_lines", {{"id", id}, {"from", 100}, {"to", 2999}});
  f.ok("big_insert_lines", {{"id", id}, {"at", 0}, {"text", "mine"}});
  // Cut after line 200: everything the document still reads is there.
  std::filesystem::resize_file(p, numbered(200).size());
  auto as = dir / "copy.log";
  Json info = f.ok("big_save", {{"id", id}, {"path", as.string()}});
  EXPECT_EQ(info["dirty"], false);
  EXPECT_EQ(read_file(as), "mine\n" + numbered(100));

  // A second document loses part of what it reads: from line 51 on.
  TempDir other;
  auto q = other.write("doc.log", text);
  rpc::Id lost = f.open_indexed(q);
  f.ok("big_replace_line", {{"id", lost}, {"line", 0}, {"text", "first"}});
  const std::uint64_t cut = numbered(50).size();
  std::filesystem::resize_file(q, cut);
  auto target = other / "copy.log";
  std::string e = f.error("big_save", {{"id", lost}, {"path", target.string()}});
  ASSERT_EQ(cut, 190u);
  ASSERT_EQ(text.size(), 16890u);
  EXPECT_EQ(e, "cannot save " + target.string() + ": another program cut " + q.string() +
                   " to 190 of its 16,890 bytes, and 16,700 bytes of this document (lines 51\u20133,001) were in the "
                   "part cut off; they are nowhere else. Nothing was written.");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A file renamed over the document's own is not overwritten without a question; the
// answer's tag lets the interface ask, and `overwrite` saves over it.
TEST(BigOutsideChanges, SavingInPlaceOverAFileRenamedThereAsks) {
  TempDir dir;
  Fixture f;
  auto p = dir.write("doc.log", "one\ntwo\n");
  rpc::Id id = f.open_indexed(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "ONE"}});
  auto newer = dir.write("newer.log", "someone else's\n");
  std::filesystem::rename(newer, p);
  for (Json path : {Json(nullptr), Json(p.string())}) {
    std::string e = f.error("big_save", {{"id", id}, {"path", path}});
    EXPECT_EQ(e, std::string(kReplacedOnDiskTag) + p.string() + "\t" + p.string() +
                     " was replaced by another file since it was opened. Save over that file?");
    EXPECT_EQ(read_file(p), "someone else's\n");
  }
  f.ok("big_save", {{"id", id}, {"overwrite", true}});
  EXPECT_EQ(read_file(p), "ONE\ntwo\n");
  // Its own save (a new inode by rename) is no stranger: the next save goes through.
  f.wait_indexed(id);
  f.ok("big_replace_line", {{"id", id}, {"line", 1}, {"text", "TWO"}});
  f.ok("big_save", {{"id", id}});
  EXPECT_EQ(read_file(p), "ONE\nTWO\n");
}

// Shift_JIS read as UTF-8: lines the viewer cannot show are not rewritten, no text other
// than ASCII goes in, Replace All is off; ASCII lines and whole-line deletes keep every
// other byte, so the saved file is still the same Shift_JIS.
TEST(BigOutsideChanges, TextInAnotherEncodingIsNeverRewrittenBlind) {
  const std::string japanese =
      "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42\x82\xB1\x82\xEA\x82"
      "\xCD\x91\xE5\x82\xAB\x82\xC8\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x88\xEA\x8D\x73\x82\xC5\x82\xB7\x81\x42"
      "\x93\x8C\x8B\x9E\x93\x73\x82\xCC\x93\x56\x8B\x43\x82\xCD\x90\xB0\x82\xEA\x81\x41\x96\xBE\x93\xFA\x82\xCD\x89"
      "\x4A\x82\xC5\x82\xB5\x82\xE5\x82\xA4\x81\x42";
  std::string text = "ascii header\n";
  for (int i = 0; i < 200; ++i) text += japanese + " " + std::to_string(i) + "\n";
  TempDir dir;
  Fixture f;
  auto p = dir.write("sjis.txt", text);
  rpc::Id id = f.open_indexed(p);
  const std::string prefix = "Large-file mode shows this file as UTF-8, but its bytes look like Shift_JIS: ";
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 1}, {"text", "plain"}}),
            prefix + "line 2 holds bytes it cannot show, and changing it would replace them. Delete the line, or "
                     "open the file in the editor with its encoding.");
  std::string non_ascii = prefix + "only ASCII text can be written into it here; other characters would be stored "
                                   "in the wrong encoding.";
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 0}, {"text", "caf\u00E9"}}), non_ascii);
  EXPECT_EQ(f.error("big_insert_lines", {{"id", id}, {"at", 0}, {"text", "\u65E5\u672C"}}), non_ascii);
  Json query = {{"pattern", "B"}, {"isRegex", false}, {"caseSensitive", true}, {"wholeWord", false}, {"dotAll", false}};
  EXPECT_EQ(f.error("big_replace_all", {{"id", id}, {"query", query}, {"replacement", "b"}}),
            prefix + "Replace All could change bytes inside characters it cannot show, so it is off for this file.");
  EXPECT_EQ(f.ok("big_info", {{"id", id}})["dirty"], false);

  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "ASCII HEADER"}});
  f.ok("big_delete_lines", {{"id", id}, {"from", 1}, {"to", 1}});
  f.ok("big_insert_lines", {{"id", id}, {"at", 1}, {"text", "inserted"}});
  f.ok("big_save", {{"id", id}});
  std::string expected = "ASCII HEADER\ninserted\n" + text.substr(text.find('\n', 13) + 1);
  EXPECT_EQ(read_file(p), expected);
}

// Damaged UTF-8 (a few stray bytes among well-formed characters) is still UTF-8: it is
// edited as before.
TEST(BigOutsideChanges, Utf8WithAStrayByteStaysEditable) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "gr\u00FC\u00DFe " + std::to_string(i) + "\n";
  text += "bad \xFF byte\n";
  TempDir dir;
  Fixture f;
  rpc::Id id = f.open_indexed(dir.write("utf8.txt", text));
  f.ok("big_replace_line", {{"id", id}, {"line", 50}, {"text", "caf\u00E9"}});
  EXPECT_EQ(f.lines(id, 50, 1)["lines"], Json::array({"caf\u00E9"}));
}

}  // namespace
}  // namespace ombrix::bigfile
