// Replace in Files through the real dispatcher on real files: every error text of the
// pipeline, encodings and byte-order marks, skip pairs, templates, the backup budget, links,
// and the backups compared byte for byte with the files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "replace/apply.h"
#include "replace/commands.h"
#include "replace/digest.h"
#include "replace/replacer.h"
#include "replace_support.h"
#include "support/command_harness.h"
#include "support/failing_ops.h"

namespace ombrix::replace {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::read_file;
using testing::write_file;

using testing_support::query;
using testing_support::replace_table;

// Runs replacements on real scratch files and compares the resulting bytes, the answers and the
// backups. Most tests go through the `replace_in_files` command by way of `Fixture`; those that
// need their own budget or injected failures call `apply_replacements` directly. A backup is named
// after its target's position in the list, `0.bak` for the first, so a later run into the same
// folder uses the same names again. Assertions about a run's backups therefore belong before the
// next run.
Json target(const fs::path& p) { return Json{{"path", p.string()}}; }

// Each instance owns its harness, so a test that builds one per loop pass starts with fresh files
// and a fresh undo folder. `run` unpacks the reply as a JSON answer; a test that expects the call
// itself to fail uses `h.call` with `error_of` instead.
struct Fixture {
  CommandHarness h{replace_table()};
  fs::path undo_dir() const { return h.folders.replace_undo(); }
  Json run(Json files, Json q, std::string replacement) {
    auto reply = h.call("replace_in_files", Json{{"files", files}, {"query", q}, {"replacement", replacement}});
    return json_of(reply);
  }
};

TEST(ReplaceInFiles, RewritesBacksUpAndAnswersAllFiveKeys) {
  Fixture f;
  auto a = f.h.dir.write("a.txt", "one two one\r\nthree one\r\n");
  auto answer = f.run(Json::array({target(a)}), query("one"), "1");
  std::string expected = "1 two 1\r\nthree 1\r\n";
  EXPECT_EQ(read_file(a), expected);
  std::string backup = (f.undo_dir() / "0.bak").string();
  // Comparing whole dumps pins the set of keys as well as the values: a missing `error`, where
  // null is due, would change the text. `replaced` counts matches, three here on two lines, and
  // the digest is that of the new content, not the old.
  EXPECT_EQ(answer.dump(), Json::array({Json{{"path", a.string()},
                                             {"replaced", 3},
                                             {"error", nullptr},
                                             {"backup", backup},
                                             {"digest", content_digest(expected)}}})
                               .dump());
  EXPECT_EQ(read_file(backup), "one two one\r\nthree one\r\n");
  EXPECT_EQ(content_digest(expected).size(), 64u);
  // No temporary file may stay beside the target once the rewrite has succeeded.
  EXPECT_TRUE(testing::temp_files_in(f.h.dir.path()).empty());
}

TEST(ReplaceInFiles, EmptyListStillEmptiesTheUndoFolder) {
  Fixture f;
  fs::create_directories(f.undo_dir());
  write_file(f.undo_dir() / "record.json", "{}");
  write_file(f.undo_dir() / "0.bak", "old");
  // With no target there is nothing to back up, yet the earlier run's record and backup go all the
  // same, while the folder itself stays.
  EXPECT_EQ(f.run(Json::array(), query("x"), "y"), Json::array());
  EXPECT_TRUE(fs::is_directory(f.undo_dir()));
  EXPECT_TRUE(fs::is_empty(f.undo_dir()));
}

TEST(ReplaceInFiles, BadPatternFailsTheCallAndKeepsThePreviousBackups) {
  Fixture f;
  fs::create_directories(f.undo_dir());
  write_file(f.undo_dir() / "record.json", "{}");
  auto a = f.h.dir.write("a.txt", "abc");
  auto reply = f.h.call("replace_in_files", Json{{"files", Json::array({target(a)})}, {"query", query("a(", true)},
                                              {"replacement", "x"}});
  // The pattern has to be compiled before the undo folder is emptied. In the other order a
  // mistyped pattern would cost the user the undo of the previous replace.
  EXPECT_NE(error_of(reply).find("missing closing parenthesis"), std::string::npos) << error_of(reply);
  EXPECT_EQ(error_of(reply).find('\n'), std::string::npos);
  EXPECT_EQ(read_file(a), "abc");
  EXPECT_EQ(read_file(f.undo_dir() / "record.json"), "{}");
}

TEST(ReplaceInFiles, EncodingsAndByteOrderMarksAreKept) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The UTF-16 rows pass their length, since a plain C string would end at the first zero byte.
  // The literals are split after `\xBF` because the letters of "caf" are hex digits and would be
  // read as part of the escape.
  const Case cases[] = {
      {"utf8-bom", "\xEF\xBB\xBF" "caf\xC3\xA9 x", "\xEF\xBB\xBF" "caf\xC3\xA9 yy"},
      {"utf8", "caf\xC3\xA9 x", "caf\xC3\xA9 yy"},
      {"utf16le", std::string("\xFF\xFE" "a\0x\0", 6), std::string("\xFF\xFE" "a\0y\0y\0", 8)},
      {"utf16be", std::string("\xFE\xFF\0a\0x", 6), std::string("\xFE\xFF\0a\0y\0y", 8)},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto p = f.h.dir.write(c.name, c.before);
    auto answer = f.run(Json::array({target(p)}), query("x"), "yy");
    EXPECT_EQ(answer[0]["error"], Json(nullptr)) << c.name << answer.dump();
    EXPECT_EQ(read_file(p), c.after) << c.name;
    // The backup holds the raw bytes as they were, mark and encoding included, not the decoded
    // text.
    EXPECT_EQ(read_file(f.undo_dir() / "0.bak"), c.before) << c.name;
  }
}

TEST(ReplaceInFiles, EveryErrorTextLeavesTheFileAlone) {
  Fixture f;
  auto missing = f.h.dir / "missing.txt";
  auto changed = f.h.dir.write("changed.txt", "x");
  auto invalid = f.h.dir.write("invalid.txt", std::string("\xFF\xFE\x00\xD8x\0", 6));  // lone surrogate in UTF-16LE
  // A `searchedMs` of 1000 lies one second after the epoch, so the file just written counts as
  // modified since the search.
  Json files = Json::array({target(missing), Json{{"path", changed.string()}, {"searchedMs", 1000}},
                            target(invalid)});
  auto answer = f.run(files, query("x"), "y");
  EXPECT_EQ(answer[0]["error"], "No such file or directory (os error 2)");
  EXPECT_EQ(answer[1]["error"], kChangedText);
  EXPECT_EQ(answer[2]["error"], "not valid UTF-16LE text; file left unchanged");
  // A failing target does not fail the call: each gets its own entry, in the order of the request,
  // with a zero count and null for both backup and digest.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answer[i]["replaced"], 0);
    EXPECT_EQ(answer[i]["backup"], Json(nullptr));
    EXPECT_EQ(answer[i]["digest"], Json(nullptr));
  }
  EXPECT_EQ(read_file(changed), "x");
  EXPECT_FALSE(fs::exists(f.undo_dir() / "1.bak"));
}

TEST(ReplaceInFiles, UnmappableCharacterNamesEncodingCharacterAndLine) {
  Fixture f;
  std::string before = "caf\xE9 na\xEFve\nligne \xE0 x\n";  // windows-1252
  auto p = f.h.dir.write("legacy.txt", before);
  auto answer = f.run(Json::array({target(p)}), query("x"), "\xE4\xB8\xAD");  // 中
  ASSERT_TRUE(answer[0]["error"].is_string()) << answer.dump();
  std::string error = answer[0]["error"];
  EXPECT_NE(error.find(" cannot store \u201C\xE4\xB8\xAD\u201D (line 2); file left unchanged"), std::string::npos)
      << error;
  EXPECT_EQ(read_file(p), before);
  // The unmappable character has to be found before a backup is made, so a refused file leaves
  // nothing in the undo folder.
  EXPECT_FALSE(fs::exists(f.undo_dir() / "0.bak"));
}

TEST(ReplaceInFiles, SearchedMsEqualToTheModificationTimePasses) {
  Fixture f;
  auto p = f.h.dir.write("a.txt", "x");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // Nanoseconds are cut down to whole milliseconds, never rounded: 5 s and 1,999,999 ns give 5001.
  // Rounding up would give 5002, a time the file does not have.
  std::uint64_t ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  // Both entries name one file. The first claims a search one millisecond before the modification
  // and is refused, so the second, where null turns the check off, still finds the "x".
  auto answer = f.run(Json::array({Json{{"path", p.string()}, {"searchedMs", ms - 1}},
                                   Json{{"path", p.string()}, {"searchedMs", nullptr}}}),
                      query("x"), "y");
  EXPECT_EQ(answer[0]["error"], kChangedText);
  EXPECT_EQ(answer[1]["replaced"], 1);
  write_file(p, "x");
  // Writing the file again moved its modification time, so the value from the first `stat` no
  // longer serves for the equality case.
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  answer = f.run(Json::array({Json{{"path", p.string()}, {"searchedMs", ms}}}), query("x"), "y");
  EXPECT_EQ(answer[0]["replaced"], 1) << answer.dump();
}

TEST(ReplaceInFiles, SizeLimitIsInclusive) {
  Fixture f;
  auto at = f.h.dir / "at.bin";
  auto over = f.h.dir / "over.bin";
  for (auto [p, size] : {std::pair{at, kFileSizeLimit}, std::pair{over, kFileSizeLimit + 1}}) {
    write_file(p, "x");
    fs::resize_file(p, size);  // sparse: "x" then zero bytes
  }
  // One byte decides: a file of exactly the limit is rewritten, one byte more is refused. The long
  // run of zero bytes does not keep the accepted file from being treated as text.
  auto answer = f.run(Json::array({target(over), target(at)}), query("x"), "y");
  EXPECT_EQ(answer[0]["error"], "256 MB is too large for Replace in Files; open the file and use Replace All");
  EXPECT_EQ(answer[1]["error"], Json(nullptr)) << answer.dump();
  EXPECT_EQ(answer[1]["replaced"], 1);
}

TEST(ReplaceInFiles, SkipPairsCountUtf16Columns) {
  Fixture f;
  // Line 2: U+1F600 then x (col 2); line 3: U+00E9 then x (col 1); line 1: x at col 0.
  auto p = f.h.dir.write("a.txt", "x\n\xF0\x9F\x98\x80x\n\xC3\xA9x\n");
  // Each pair is a line counted from 1 and a column counted from 0. Byte columns would be 4 and 2
  // here and code point columns 1 and 1, so no unit but UTF-16 fits both pairs.
  Json t = {{"path", p.string()}, {"skip", Json::array({Json::array({2, 2}), Json::array({3, 1})})}};
  auto answer = f.run(Json::array({t}), query("x"), "y");
  EXPECT_EQ(answer[0]["replaced"], 1);
  EXPECT_EQ(read_file(p), "y\n\xF0\x9F\x98\x80x\n\xC3\xA9x\n");

  auto q = f.h.dir.write("b.txt", "x x");
  // The pair for column 2 is given twice and must do no harm. With both matches skipped the file
  // counts as unchanged: no error, but also no backup and no digest.
  Json all = {{"path", q.string()}, {"skip", Json::array({Json::array({1, 0}), Json::array({1, 2}), Json::array({1, 2})})}};
  answer = f.run(Json::array({all}), query("x"), "y");
  EXPECT_EQ(answer[0].dump(), Json({{"path", q.string()}, {"replaced", 0}, {"error", nullptr}, {"backup", nullptr},
                                    {"digest", nullptr}})
                                  .dump());
  EXPECT_FALSE(fs::exists(f.undo_dir() / "0.bak"));
}

TEST(ReplaceInFiles, SkipPairsMustBePairs) {
  Fixture f;
  auto p = f.h.dir.write("a.txt", "x");
  // Null, a pair too short, a pair too long and a bare number each fail the whole call. Reading
  // them as an empty skip list would rewrite matches the user had left out.
  for (Json skip : {Json(nullptr), Json::array({Json::array({1})}), Json::array({Json::array({1, 2, 3})}),
                    Json::array({1})}) {
    auto reply = f.h.call("replace_in_files", Json{{"files", Json::array({Json{{"path", p.string()}, {"skip", skip}}})},
                                                {"query", query("x")}, {"replacement", "y"}});
    EXPECT_NE(error_of(reply).find("replace_in_files"), std::string::npos) << skip.dump() << error_of(reply);
  }
  EXPECT_EQ(read_file(p), "x");
}

TEST(ReplaceInFiles, TemplatesAndPreserveCase) {
  struct Case {
    const char* text;
    const char* pattern;
    bool regex;
    bool preserve;
    const char* replacement;
    const char* expected;
  };
  // "$`" and "$'" reach across lines, to the start and end of the whole text. Without regex the
  // replacement is taken literally, so `$1 $&` is inserted as typed. A pattern with a plain
  // newline also matches a CRLF break, and the replacement's own newline is written as given.
  // Replacing "same" by itself still counts and still leaves a backup.
  const Case cases[] = {
      {"a1\nb2 c3", "([a-z])(\\d)", true, false, "$2$1", "1a\n2b 3c"},
      {"ab\ncd", "c", true, false, "[$`]", "ab\n[ab\n]d"},
      {"ab\ncd", "b", true, false, "[$']", "a[\ncd]\ncd"},
      {"key=val", "(?<k>\\w+)=(?<v>\\w+)", true, false, "$<v>=$<k> $$ $&", "val=key $ key=val"},
      {"cost 5", "5", false, false, "$1 $&", "cost $1 $&"},
      {"Hello HELLO hello", "hello", false, true, "world", "World WORLD world"},
      {"one\r\ntwo one\r\ntwo", "one\ntwo", false, false, "1\n2", "1\n2 1\n2"},
      {"same", "same", false, false, "same", "same"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto p = f.h.dir.write("a.txt", c.text);
    // The third argument is off in the preserve-case row, because its small-letter pattern has to
    // find `Hello` and `HELLO` too.
    Json q = query(c.pattern, c.regex, !c.preserve);
    q["preserveCase"] = c.preserve;
    auto answer = f.run(Json::array({target(p)}), q, c.replacement);
    EXPECT_EQ(read_file(p), c.expected) << c.pattern << answer.dump();
    EXPECT_GE(answer[0]["replaced"].get<int>(), 1) << c.pattern;
    EXPECT_EQ(read_file(f.undo_dir() / "0.bak"), c.text) << c.pattern;
  }
}

TEST(ReplaceInFiles, WholeTextTemplatesCannotGrowWithoutBound) {
  Fixture f;
  // 16 MiB of matches: each "$`" copies everything before it.
  std::string text(std::size_t{16} << 20, 'a');
  auto p = f.h.dir.write("a.txt", text);
  // The match at offset i would insert i bytes, so 2^24 matches add up to about 2^47 bytes, or 128
  // TiB. The size therefore has to be checked while the result is being built; a check on the
  // finished text would come too late.
  auto answer = f.run(Json::array({target(p)}), query("a", true), "$`");
  EXPECT_EQ(answer[0]["error"], kResultTooLargeText);
  EXPECT_EQ(read_file(p), text);
  EXPECT_FALSE(fs::exists(f.undo_dir() / "0.bak"));
}

TEST(ReplaceInFiles, BackupBudgetIsSpentInFileOrder) {
  // The same rule as the 1 GiB budget, on a budget of 10 bytes: four files of 2, 3, 5 and 1
  // bytes; the 5-byte one no longer fits and is rewritten without a backup, the last still fits.
  testing::ScratchDir dir;
  fs::create_directories(dir / "undo");
  const std::string texts[] = {"xa", "xbb", "xcccc", "x"};
  std::vector<ReplaceTarget> targets;
  for (int i = 0; i < 4; ++i) targets.push_back({dir.write("f" + std::to_string(i), texts[i]).string(), {}, std::nullopt});
  targets.push_back({dir.write("empty", "").string(), {}, std::nullopt});
  // `^` matches once at the start of each file, even the empty one, so every target gets one
  // replacement whatever it holds.
  search::SearchQuery q{.pattern = "^", .is_regex = true, .case_sensitive = true};
  auto replacer = Replacer::create(q, "y");
  ASSERT_TRUE(replacer);
  // The budget passed is 6: "xa" leaves 4 and "xbb" leaves 1, so "xcccc" with 5 bytes does not fit
  // and costs nothing. Then "x" takes the last byte, and the empty file needs none.
  auto r = apply_replacements(targets, *replacer, BackupFolder{dir / "undo", 6});
  const bool backed_up[] = {true, true, false, true, true};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r[i].replaced, 1u) << i;
    EXPECT_EQ(r[i].backup.has_value(), backed_up[i]) << i;
    // `texts` has four entries and the targets five, so index 4, the empty file, must not be
    // looked up there.
    if (backed_up[i]) EXPECT_EQ(read_file(*r[i].backup), i < 4 ? texts[i] : "") << i;
    EXPECT_EQ(read_file(targets[i].path), "y" + (i < 4 ? texts[i] : std::string())) << i;
  }
  EXPECT_FALSE(fs::exists(dir / "undo" / "2.bak"));
}

TEST(ReplaceInFiles, LinkTargetIsRewrittenAndTheLinkKept) {
  Fixture f;
  auto real = f.h.dir.write("real.txt", "x");
  auto link = f.h.dir / "link.txt";
  fs::create_symlink(real, link);
  ::chmod(real.c_str(), 0751);
  // New content arrives by a rename. Renaming over the link's own path would turn the link into a
  // plain file, so the path has to be resolved first, and the new file has to take over the mode
  // of the old one.
  auto answer = f.run(Json::array({target(link)}), query("x"), "y");
  EXPECT_EQ(answer[0]["replaced"], 1) << answer.dump();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "y");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that `st_mode` also carries.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST(ReplaceInFiles, SameFileTwiceSeesTheFirstResult) {
  Fixture f;
  auto p = f.h.dir.write("a.txt", "x");
  // The first pass turns "x" into "xx"; the second finds two matches there and writes "xxxx".
  // Reading both targets up front would lose one of the two steps.
  auto answer = f.run(Json::array({target(p), target(p)}), query("x"), "xx");
  EXPECT_EQ(read_file(p), "xxxx");
  EXPECT_EQ(read_file(f.undo_dir() / "0.bak"), "x");
  EXPECT_EQ(read_file(f.undo_dir() / "1.bak"), "xx");
  EXPECT_EQ(answer[1]["replaced"], 2);
}

TEST(ReplaceInFiles, BackupAndWriteFailuresLeaveTheFileAlone) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "undo");
  auto p = dir.write("a.txt", "x");
  auto replacer = Replacer::create(search::SearchQuery{.pattern = "x", .case_sensitive = true}, "y");
  ASSERT_TRUE(replacer);
  std::vector<ReplaceTarget> targets{{p.string(), {}, std::nullopt}};
  {
    testing::FailingOps ops;  // no second name: the backup is a copy, whose rename is the first
    ops.faults.push_back({"link", testing::Role::Other, EXDEV});
    ops.faults.push_back({"rename", testing::Role::Temp, ENOSPC});
    auto r = apply_replacements(targets, *replacer, BackupFolder{dir / "undo"}, ops);
    ASSERT_TRUE(r[0].error);
    // `rfind` from position 0 that returns 0 is a prefix test: the message has to begin with the
    // backup step, so the user can tell it from a failed write of the file itself.
    EXPECT_EQ(r[0].error->rfind("could not back up the original: ", 0), 0u) << *r[0].error;
    EXPECT_EQ(read_file(p), "x");
    EXPECT_FALSE(fs::exists(dir / "undo" / "0.bak"));
  }
  {
    testing::FailingOps ops;  // the original kept as its backup: the first rename is the file's own
    ops.faults.push_back({"rename", testing::Role::Temp, ENOSPC});
    auto r = apply_replacements(targets, *replacer, BackupFolder{dir / "undo"}, ops);
    ASSERT_TRUE(r[0].error);
    EXPECT_NE(r[0].error->find("No space left on device"), std::string::npos) << *r[0].error;
    // By now the backup name had been made, but the file was never rewritten. Answering with it
    // would offer an undo for a change that did not happen, so the name is withdrawn both here and
    // on disk.
    EXPECT_EQ(r[0].backup, std::nullopt);
    EXPECT_EQ(read_file(p), "x");
    EXPECT_FALSE(fs::exists(dir / "undo" / "0.bak"));
    EXPECT_TRUE(testing::temp_files_in(dir.path()).empty());
  }
}

TEST(ReplaceInFiles, TheOriginalBecomesTheBackupOnlyWhenNothingElseCanChangeIt) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "undo");
  auto single = dir.write("single.txt", "a x b");
  auto shared = dir.write("shared.txt", "c x d");
  // This second name raises the link count of `shared.txt` to 2, which is what rules out keeping
  // the original itself as the backup.
  fs::create_hard_link(shared, dir / "other-name.txt");
  auto cross = dir.write("cross.txt", "e x f");
  struct stat before_single {}, before_shared {};
  ASSERT_EQ(::stat(single.c_str(), &before_single), 0);
  ASSERT_EQ(::stat(shared.c_str(), &before_shared), 0);
  auto replacer = Replacer::create(search::SearchQuery{.pattern = "x", .case_sensitive = true}, "y");
  ASSERT_TRUE(replacer);
  std::vector<ReplaceTarget> targets{
      {single.string(), {}, std::nullopt}, {shared.string(), {}, std::nullopt}, {cross.string(), {}, std::nullopt}};
  // The third file's backup folder lies on another file system for the second name.
  testing::FailingOps ops;
  ops.faults.push_back({"link", testing::Role::Other, EXDEV, 2});
  auto r = apply_replacements(targets, *replacer, BackupFolder{dir / "undo"}, ops);
  ASSERT_EQ(r.size(), 3u);
  for (const auto& one : r) {
    ASSERT_FALSE(one.error) << *one.error;
    ASSERT_TRUE(one.backup);
  }
  EXPECT_EQ(read_file(single), "a y b");
  EXPECT_EQ(read_file(shared), "c y d");
  EXPECT_EQ(read_file(cross), "e y f");
  EXPECT_EQ(read_file(*r[0].backup), "a x b");
  EXPECT_EQ(read_file(*r[1].backup), "c x d");
  EXPECT_EQ(read_file(*r[2].backup), "e x f");
  struct stat b0 {}, b1 {};
  ASSERT_EQ(::stat(r[0].backup->c_str(), &b0), 0);
  ASSERT_EQ(::stat(r[1].backup->c_str(), &b1), 0);
  // A file with one name is kept as its own backup; one with another name is copied, so that a
  // write through that name cannot change the backup.
  EXPECT_EQ(b0.st_ino, before_single.st_ino);
  // While both names existed the count was 2. Renaming the new content over `single.txt` took that
  // name from the old inode, so the backup's name is the one left.
  EXPECT_EQ(b0.st_nlink, 1u);
  EXPECT_NE(b1.st_ino, before_shared.st_ino);
  EXPECT_EQ(read_file(dir / "other-name.txt"), "c x d");
  // Plays another program writing through the second name. Had the backup shared that inode, its
  // content would have changed as well.
  write_file(dir / "other-name.txt", "changed elsewhere");
  EXPECT_EQ(read_file(*r[1].backup), "c x d");
  // A failed rewrite takes the backup's name away again and leaves the file as it was.
  auto again = dir.write("again.txt", "x");
  testing::FailingOps failing;
  failing.faults.push_back({"rename", testing::Role::Temp, ENOSPC});
  fs::create_directories(dir / "undo2");
  auto f = apply_replacements({{again.string(), {}, std::nullopt}}, *replacer, BackupFolder{dir / "undo2"}, failing);
  ASSERT_TRUE(f[0].error);
  EXPECT_EQ(read_file(again), "x");
  struct stat a {};
  ASSERT_EQ(::stat(again.c_str(), &a), 0);
  // A count of 2 would mean the backup still shared the file, and a later edit in place would
  // alter both.
  EXPECT_EQ(a.st_nlink, 1u);
}

// Files are written side by side; a file named again (here through a link) is read only
// after its first write, as if the files had been done one after another.
TEST(ReplaceInFiles, AFileNamedTwiceIsReadAgainOnlyAfterItsFirstWrite) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "undo");
  std::vector<ReplaceTarget> targets;
  auto a = dir.write("a.txt", "x");
  targets.push_back({a.string(), {}, std::nullopt});
  // These twelve files keep the writers busy between the two mentions of `a.txt`, so a run that
  // ignored the repetition could start on the last target before the first was done.
  for (int i = 0; i < 12; ++i) targets.push_back({dir.write("f" + std::to_string(i), "x-x").string(), {}, std::nullopt});
  fs::create_symlink(a, dir / "link-to-a");
  // The two path strings differ, so comparing the names as given would not reveal the repetition;
  // the link has to be followed to see that both mean one file.
  targets.push_back({(dir / "link-to-a").string(), {}, std::nullopt});
  auto replacer = Replacer::create(search::SearchQuery{.pattern = "x", .case_sensitive = true}, "xx");
  ASSERT_TRUE(replacer);
  auto r = apply_replacements(targets, *replacer, BackupFolder{dir / "undo"});
  ASSERT_EQ(r.size(), targets.size());
  EXPECT_EQ(r.front().replaced, 1u);
  // Two replacements prove the order: the last target read "xx". Had it read the original "x", the
  // count would be 1 and the file would end as "xx".
  EXPECT_EQ(r.back().replaced, 2u);
  EXPECT_EQ(read_file(a), "xxxx");
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-a"));
  EXPECT_EQ(read_file(*r.back().backup), "xx");
  for (std::size_t i = 1; i + 1 < targets.size(); ++i) {
    EXPECT_EQ(r[i].replaced, 2u) << i;
    EXPECT_EQ(read_file(targets[i].path), "xx-xx") << i;
    EXPECT_EQ(read_file(*r[i].backup), "x-x") << i;
    // The name comes from the position in the list, not from the order in which the writes finish,
    // so it stays predictable when files are handled side by side.
    EXPECT_EQ(*r[i].backup, (dir / "undo" / (std::to_string(i) + ".bak")).string());
  }
}

TEST(ReplaceInFiles, ConcurrentCallsAreSerialised) {
  Fixture f;
  Json files = Json::array();
  for (int i = 0; i < 50; ++i) files.push_back(target(f.h.dir.write("f" + std::to_string(i), "x")));
  std::atomic<int> answered{0};
  // The calls are dispatched without waiting for one another. The counter is atomic since a reply
  // may arrive on another thread, and the wait below keeps it alive until all four callbacks have
  // used it.
  for (int k = 0; k < 4; ++k)
    f.h.dispatch("replace_in_files", Json{{"files", files}, {"query", query("x")}, {"replacement", "xx"}},
                 [&](rpc::Reply) { ++answered; });
  while (answered < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Each run doubled every file once; the backups are the last run's input, whole.
  for (int i = 0; i < 50; ++i) {
    // Four runs, one after another, take each file from 1 to 2, 4, 8 and 16 letters. Two runs that
    // read the same state would lose a doubling, and a backup of 8 letters shows that the last run
    // started from the finished third.
    EXPECT_EQ(read_file(f.h.dir / ("f" + std::to_string(i))), std::string(16, 'x'));
    EXPECT_EQ(read_file(f.undo_dir() / (std::to_string(i) + ".bak")), std::string(8, 'x'));
  }
}

}  // namespace
}  // namespace ombrix::replace
