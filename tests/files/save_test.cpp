// Saving: encode_text's answers, fs_write_text through the dispatcher, and every failure path
// of the atomic and the in-place save leaving the target as it was and no temporary behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "files/save.h"
#include "support/command_harness.h"
#include "support/failing_ops.h"
#include "support/patterns.h"
#include "support/special_files.h"

namespace ombrix::files {
namespace {

using text::encoding::Encoding;
using ombrix::testing::CommandHarness;
using ombrix::testing::Fault;
using ombrix::testing::FailingOps;
using ombrix::testing::Role;
using ombrix::testing::ScratchDir;

// Folds both outcomes into one string, so a table row can hold either the encoded bytes or the
// failure text; the "error: " prefix keeps a failure apart from bytes that read the same.
std::string encode_answer(const std::string& text, Encoding e, bool bom) {
  auto r = encode_text(text, e, bom);
  return r ? r.value() : "error: " + r.message();
}

TEST(EncodeText, AnswersBytesOrTheUnmappableText) {
  struct Case {
    std::string text;
    Encoding encoding;
    bool bom;
    std::string answer;
  };
  std::vector<Case> cases = {
      {"costs 5 \xE2\x82\xAC", Encoding::Windows1252, false, "costs 5 \x80"},
      {"costs 5 \xE2\x82\xAC", Encoding::Iso8859_2, false, "error: UNMAPPABLE\t1\t\xE2\x82\xAC\t1\tISO-8859-2"},
      {"a\r\nb\r\nc \xE2\x82\xAC", Encoding::Iso8859_2, false, "error: UNMAPPABLE\t1\t\xE2\x82\xAC\t3\tISO-8859-2"},
      {"a\rb\rc \xE2\x82\xAC", Encoding::Iso8859_2, false, "error: UNMAPPABLE\t1\t\xE2\x82\xAC\t3\tISO-8859-2"},
      // With any LF in the text only LF counts, even after the character.
      {"a\rb\r\xE2\x82\xAC\n", Encoding::Iso8859_2, false, "error: UNMAPPABLE\t1\t\xE2\x82\xAC\t1\tISO-8859-2"},
      {"\xE3\x81\x82\n\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", Encoding::ShiftJis, false,
       "error: UNMAPPABLE\t2\t\xF0\x9F\x98\x80\t2\tShift_JIS"},
      {"x\x1By", Encoding::Iso2022Jp, false, "error: UNMAPPABLE\t1\t\x1B\t1\tISO-2022-JP"},
      {"plain", Encoding::Windows1252, true, "plain"},  // no mark outside UTF-8 and UTF-16
      {"hi", Encoding::Utf16BE, true, std::string("\xFE\xFF\0h\0i", 6)},
      {"hi", Encoding::Utf16LE, true, std::string("\xFF\xFEh\0i\0", 6)},
      {"", Encoding::Utf8, true, "\xEF\xBB\xBF"},
      {"\xC3\xA9", Encoding::Replacement, true, "\xC3\xA9"},
      {"\xC3\xA9", Encoding::Utf8, false, "\xC3\xA9"},
  };
  // PrintToString escapes control bytes, so a failing row can be told from its neighbours even
  // where they differ only in CR and LF.
  for (const auto& c : cases) EXPECT_EQ(encode_answer(c.text, c.encoding, c.bom), c.answer) << ::testing::PrintToString(c.text);
}

TEST(WriteText, SavesThroughTheDispatcherAndCreatesMissingFolders) {
  ScratchDir dir;
  CommandHarness c;
  // Neither "new" nor "deeper" exists yet, so the save has to create two levels before it can
  // write the file.
  std::string path = dir / "new/deeper/file.txt";
  Json stat = ombrix::testing::json_of(c.call("fs_write_text", Json{{"path", path}, {"content", "caf\xC3\xA9"},
                                                            {"options", {{"encoding", "latin1"}, {"bom", true}}}}));
  EXPECT_EQ(ombrix::testing::read_file(path), "caf\xE9");
  EXPECT_EQ(stat["path"], path);
  EXPECT_EQ(stat["name"], "file.txt");
  // Counts the saved bytes, not those of the content argument: "café" is five bytes in UTF-8 but
  // four here, as é becomes the single byte E9. The mark asked for with "bom" adds nothing in this
  // encoding.
  EXPECT_EQ(stat["size"], 4);
  EXPECT_EQ(stat["isDir"], false);
  // The keys are compared as a list, so their order in the answer counts as well as their names.
  std::vector<std::string> keys;
  for (auto& [k, v] : stat.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "size", "isDir", "modifiedMs", "readonly"}));
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir / "new/deeper").empty());

  // Absent, null and empty options, and an unknown label, all save UTF-8 without a mark.
  for (Json options : {Json(nullptr), Json::object(), Json{{"encoding", nullptr}, {"bom", nullptr}},
                       Json{{"encoding", "klingon"}}}) {
    Json args = {{"path", path}, {"content", "\xC3\xA9"}, {"options", options}};
    EXPECT_TRUE(ombrix::testing::json_of(c.call("fs_write_text", args)).is_object());
    EXPECT_EQ(ombrix::testing::read_file(path), "\xC3\xA9");
  }
  // Here the "options" key is left out altogether, which must count the same as null.
  EXPECT_TRUE(ombrix::testing::json_of(c.call("fs_write_text", Json{{"path", path}, {"content", "x"}})).is_object());
  // Null passes for "options", but a value of another type is refused as an argument error instead
  // of falling back to the defaults.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", path}, {"content", "x"}, {"options", "utf-8"}})),
            "invalid args `options` for command `fs_write_text`: invalid type: string \"utf-8\", expected a map");
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", path}, {"options", Json::object()}})),
            "invalid args `content` for command `fs_write_text`: command fs_write_text missing required key content");
}

TEST(WriteText, AnUnmappableCharacterTouchesNothing) {
  ScratchDir dir;
  CommandHarness c;
  std::string path = dir / "f.txt";
  ombrix::testing::write_file(path, "old");
  Json args = {{"path", path}, {"content", "x \xE2\x82\xAC"}, {"options", {{"encoding", "iso-8859-2"}}}};
  // The encoder's text arrives bare, without the "cannot save" prefix that other failures carry,
  // so its tab-separated fields can be split directly.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", args)), "UNMAPPABLE\t1\t\xE2\x82\xAC\t1\tISO-8859-2");
  EXPECT_EQ(ombrix::testing::read_file(path), "old");
  // The same content now goes to a folder that does not exist. Encoding has to fail before any
  // folder is made, or "missing" would be left behind by a save that wrote nothing.
  args["path"] = dir / "missing/f.txt";
  EXPECT_FALSE(ombrix::testing::error_of(c.call("fs_write_text", args)).empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WriteText, AFolderIsNotReplaced) {
  ScratchDir dir;
  CommandHarness c;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  // A file inside shows that the folder was neither emptied nor swapped for a new one.
  ombrix::testing::write_file(dir / "folder/inside.txt", "kept");
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", dir / "folder"}, {"content", "x"}})),
            "cannot save " + (dir / "folder").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(ombrix::testing::read_file(dir / "folder/inside.txt"), "kept");
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty());
}

// A link to a name that does not exist yet is written through as a live one: the save creates
// the file it names and the link stays a link. A chain that loops is refused and left as it is.
TEST(WriteText, SavingThroughADanglingOrLoopingLinkKeepsTheLink) {
  // Builds a chain of two links, via.txt to dangling.txt to real/new.txt, whose last name does not
  // exist. The save has to follow both steps, and the relative target "real/new.txt" counts from
  // the folder that holds the link.
  ScratchDir dir;
  CommandHarness c;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("real/new.txt", (dir / "dangling.txt").c_str()), 0);
  ASSERT_EQ(::symlink("dangling.txt", (dir / "via.txt").c_str()), 0);
  Json stat = ombrix::testing::json_of(c.call("fs_write_text", Json{{"path", dir / "via.txt"}, {"content", "made"}}));
  // The answer names the path that was asked for, not the file at the end of the chain.
  EXPECT_EQ(stat["path"], (dir / "via.txt").string());
  EXPECT_EQ(ombrix::testing::read_file(dir / "real/new.txt"), "made");
  for (const char* link : {"dangling.txt", "via.txt"}) EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
  // Looks in "real", where the new file ends up, because a temporary that is renamed into place
  // belongs in the same folder as its final name.
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir / "real").empty());

  // The two links name each other, so following them never reaches a file and the system's limit
  // on links ends the walk with error 40.
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", dir / "loop-a"}, {"content", "x"}})),
            "cannot save " + (dir / "loop-a").string() + ": Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "loop-a"));
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty());
}

TEST(WriteText, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  ScratchDir dir;
  CommandHarness c;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  ombrix::testing::write_file(dir / "real/target.txt", "old");
  ASSERT_EQ(::symlink("real/target.txt", (dir / "link.txt").c_str()), 0);
  Json stat = ombrix::testing::json_of(c.call("fs_write_text", Json{{"path", dir / "link.txt"}, {"content", "brand new"}}));
  EXPECT_EQ(ombrix::testing::read_file(dir / "real/target.txt"), "brand new");
  struct stat st {};
  // lstat describes the link itself; stat would follow it and report a regular file even if the
  // link had been replaced.
  ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(stat["path"], (dir / "link.txt").string());
  EXPECT_EQ(stat["name"], "link.txt");
  // The size is that of the nine bytes written to the target, while path and name stay those of
  // the link.
  EXPECT_EQ(stat["size"], 9);
  // Both folders are searched, the target's and the link's, since a temporary could have been made
  // beside either one.
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir / "real").empty());
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty());
}

TEST(WriteText, KeepsTheTargetsModeAndOwnerAndGivesNewFilesTheUmasksMode) {
  ScratchDir dir;
  std::string path = dir / "f.sh";
  ombrix::testing::write_file(path, "old");
  // A new file starts from 0666, which has no execute bits, so no umask could yield 0750 by
  // chance: finding it after the save proves that the mode was carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
  bool root = ::geteuid() == 0;
  // Only root may give a file to another owner, so the ownership half of the test runs for root
  // alone.
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }
  ASSERT_TRUE(write_text_atomic(path, "new", WriteOptions{}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 also covers the setuid, setgid and sticky bits, so none of these may appear on
  // the way.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_TRUE(write_text_atomic(dir / "fresh.txt", "x", WriteOptions{}));
  ASSERT_EQ(::stat((dir / "fresh.txt").c_str(), &st), 0);
  // With a umask of 022, for example, this expects 0644. A mode meant only for the temporary must
  // not stay on the finished file.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~platform::process_umask());
}

TEST(WriteText, RefusesAReadOnlyTargetAsTheUserExperiencesIt) {
  // Permission bits do not stop root, so the save would succeed and the expected refusal would
  // never come.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file; the fault tests cover this path";
  ScratchDir dir;
  std::string path = dir / "ro.txt";
  ombrix::testing::write_file(path, "keep");
  // The folder stays writable, and a rename needs only that, so replacing the file would work
  // despite its mode. The refusal must therefore come from asking whether the target itself may be
  // written.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  auto r = write_text_atomic(path, "new", WriteOptions{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "cannot save " + path + ": Permission denied (os error 13)");
  EXPECT_EQ(ombrix::testing::read_file(path), "keep");
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty());
}

TEST(WriteText, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  ScratchDir dir;
  ombrix::testing::DevNullGuard dev_null;
  CommandHarness c;
  for (const auto& f : ombrix::testing::make_special_files(dir)) {
    // Two wordings are expected: a folder gets the system's error behind "cannot save", while the
    // other kinds get the path followed by "not a regular file".
    std::string expected = f.folder ? "cannot save " + f.path.string() + ": Is a directory (os error 21)"
                                    : f.path.string() + ": not a regular file";
    EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", f.path}, {"content", "x"}})), expected)
        << f.what;
    EXPECT_TRUE(ombrix::testing::unchanged(f)) << f.what;
    EXPECT_TRUE(ombrix::testing::temp_files_beside(f).empty()) << f.what;
  }
  // Through a link the entry it names is what counts, and the link stays.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "pipe", dir / "to-pipe");
  // The message names the link that was asked for, although the pipe behind it is the reason for
  // the refusal.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_write_text", Json{{"path", dir / "to-pipe"}, {"content", "x"}})),
            (dir / "to-pipe").string() + ": not a regular file");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-pipe"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
}


// A regular expression for a temporary's name: ".ombrix-", six letters or digits, ".tmp". The
// backslashes are doubled so that the dots reach the expression escaped and match only dots.
const std::string kTemp = "\\.ombrix-[A-Za-z0-9]{6}\\.tmp";

// One row of the fault tables: the calls that are to fail during the save and the outcome that
// must follow. The name only labels failures in the test output.
struct FaultCase {
  std::string name;
  std::vector<Fault> faults;
  std::string error;  // a regular expression; empty when the save succeeds
};

// Runs a save of "new content" over "original\n" with the faults and checks the outcome.
void run_fault_case(const FaultCase& k) {
  // Each case gets its own folder, so a leftover from one row cannot disturb the next.
  ScratchDir dir;
  std::string path = dir / "doc.txt";
  ombrix::testing::write_file(path, "original\n");
  FailingOps ops;
  // Tells the failing operations which file counts as the target, so that faults given for
  // Role::Target can be matched to it; this has to be set before the save runs.
  ops.target = path;
  ops.recovery_prefix = dir / "recovery";
  ops.faults = k.faults;
  // The environment only points to ops, which must therefore stay alive until the save has
  // returned. Its recovery folder has to agree with recovery_prefix above.
  SaveEnvironment env{&ops, dir / "recovery"};
  auto r = write_text_atomic(path, "new content", WriteOptions{}, env);
  // An empty pattern does not mean "any error": it selects the branch in which the save must
  // succeed despite the faults.
  if (k.error.empty()) {
    ASSERT_TRUE(r) << k.name << ": " << r.message();
    EXPECT_EQ(ombrix::testing::read_file(path), "new content") << k.name;
    EXPECT_EQ(r->size, 11u) << k.name;
    EXPECT_EQ(r->path, path);
  } else {
    ASSERT_FALSE(r) << k.name;
    // Fills {path} and {dir} only now, because the scratch folder did not exist when the table was
    // written. regex_match then needs the whole message to fit, so stray text before or after it
    // fails the case.
    std::string pattern = ombrix::testing::fill_pattern(k.error, {{"path", path}, {"dir", dir.path().string()}});
    EXPECT_TRUE(std::regex_match(r.message(), std::regex(pattern))) << k.name << ": " << r.message();
    EXPECT_EQ(ombrix::testing::read_file(path), "original\n") << k.name;
  }
  // Checked after success as well as after failure: on both paths no temporary may remain.
  EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty()) << k.name;
}

TEST(WriteTextFaults, NoFailureOfTheAtomicSaveDamagesTheTarget) {
  // The tail of errors that name the temporary. {dir} stays a placeholder here until
  // run_fault_case fills it in.
  std::string at_temp = " at path \"{dir}/" + kTemp + "\"";
  // The rows with an empty error set the policy. A failed mode copy ends the save, but a failed
  // owner copy does not, since ordinary users cannot give files away. Once the rename is done the
  // target holds the new content, so a failed folder flush or status call must not be reported as
  // a failed save.
  std::vector<FaultCase> cases = {
      {"write fails", {{"write", Role::Temp, EIO}}, "Input/output error \\(os error 5\\)" + at_temp},
      {"disk fills up part-way", {{"write", Role::Temp, ENOSPC, 1, 4}}, "No space left on device \\(os error 28\\)" + at_temp},
      {"quota", {{"write", Role::Temp, EDQUOT}}, "Disk quota exceeded \\(os error 122\\)" + at_temp},
      {"interrupted writes are retried", {{"write", Role::Temp, EINTR}}, ""},
      {"flush fails", {{"fsync", Role::Temp, EIO}}, "Input/output error \\(os error 5\\)" + at_temp},
      {"mode cannot be copied", {{"fchmod", Role::Temp, EPERM}},
       "cannot save {path}: Operation not permitted \\(os error 1\\)"},
      {"owner cannot be copied", {{"fchown", Role::Temp, EPERM}}, ""},
      {"target not writable", {{"access", Role::Target, EACCES}}, "cannot save {path}: Permission denied \\(os error 13\\)"},
      {"close fails", {{"close", Role::Temp, EIO}},
       "cannot save {path}: Input/output error \\(os error 5\\)" + at_temp},
      {"rename fails", {{"rename", Role::Temp, EXDEV}},
       "cannot save {path}: Invalid cross-device link \\(os error 18\\)"},
      {"folder flush fails after the rename", {{"fsync_folder", Role::Folder, EIO}}, ""},
      // The save is done; the answer comes from what was written.
      {"status after the save fails", {{"stat", Role::Target, EIO, 2}}, ""},
  };
  for (const auto& k : cases) run_fault_case(k);
}

TEST(WriteTextFaults, AnInPlaceSavePutsTheOldBytesBackOnFailure) {
  // Every case first denies the temporary, as that is what sends the save in place. The message
  // then carries both reasons: why there was no temporary and, after "in place:", what stopped the
  // direct write.
  std::string temp_error = "Permission denied \\(os error 13\\) at path \"{dir}/" + kTemp + "\"";
  auto in_place = [&](const std::string& error) { return "cannot save {path} \\(" + temp_error + "; in place: " + error + "\\)"; };
  Fault no_temp{"open", Role::Temp, EACCES};
  // Access, open and read errors must come before the first byte is changed. The later rows fail
  // with the target already altered, so the old bytes have to be written back. "new content" has
  // 11 bytes and "original\n" has 9, so putting them back must also shorten the file, or "nt"
  // would remain at its end.
  std::vector<FaultCase> cases = {
      {"in place succeeds", {no_temp}, ""},
      {"target not writable", {no_temp, {"access", Role::Target, EACCES}}, in_place("Permission denied \\(os error 13\\)")},
      {"target cannot be opened", {no_temp, {"open", Role::Target, EACCES}}, in_place("Permission denied \\(os error 13\\)")},
      {"old bytes cannot be read", {no_temp, {"pread", Role::Target, EIO}}, in_place("Input/output error \\(os error 5\\)")},
      {"write fails part-way", {no_temp, {"pwrite", Role::Target, ENOSPC, 1, 3}},
       in_place("No space left on device \\(os error 28\\)")},
      {"truncate fails", {no_temp, {"ftruncate", Role::Target, EIO}}, in_place("Input/output error \\(os error 5\\)")},
      {"flush fails", {no_temp, {"fsync", Role::Target, EIO}}, in_place("Input/output error \\(os error 5\\)")},
      {"close fails", {no_temp, {"close", Role::Target, EIO}}, in_place("Input/output error \\(os error 5\\)")},
  };
  for (const auto& k : cases) run_fault_case(k);
}

TEST(WriteTextFaults, OldBytesThatCannotBePutBackAreKept) {
  ScratchDir dir;
  std::string path = dir / "doc.txt";
  ombrix::testing::write_file(path, "original\n");
  FailingOps ops;
  ops.target = path;
  ops.recovery_prefix = dir / "recovery";
  // The new bytes stop part-way, and the target cannot be opened again to put the old ones back.
  ops.faults = {{"open", Role::Temp, EACCES}, {"pwrite", Role::Target, ENOSPC, 1, 3}, {"open", Role::Target, EIO, 2}};
  // The recovery folder is the last resort: with the target half written and no longer to be
  // opened, the old bytes exist only in memory until they are stored there.
  auto r = write_text_atomic(path, "new content", WriteOptions{}, SaveEnvironment{&ops, dir / "recovery"});
  ASSERT_FALSE(r);
  std::smatch m;
  // The match results hold iterators into the searched string, so the message needs a variable of
  // its own that lives as long as they do.
  std::string message = r.message();
  // The kept copy is named after the target with a dot and digits added. Its full path closes the
  // message, which lets the user find it, and is captured here to open the file.
  ASSERT_TRUE(std::regex_search(message, m, std::regex("was kept in (" + ombrix::testing::regex_escape(dir / "recovery/doc.txt.") + "[0-9]+)\\)$")))
      << message;
  EXPECT_EQ(ombrix::testing::read_file(m[1].str()), "original\n");
  struct stat st {};
  ASSERT_EQ(::stat(std::string(m[1]).c_str(), &st), 0);
  // The copy is private to its owner, whatever the mode of the target was, because it lies outside
  // the folder that guarded the original.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // And when even the copy cannot be written, the answer says so.
  ombrix::testing::write_file(path, "original\n");
  // A fresh set of operations, so that the second open of the target is counted from the start
  // again and not from the calls of the save above.
  FailingOps worse;
  worse.target = path;
  worse.recovery_prefix = dir / "recovery2";
  worse.faults = {{"open", Role::Temp, EACCES},
                  {"pwrite", Role::Target, ENOSPC, 1, 3},
                  {"open", Role::Target, EIO, 2},
                  {"open", Role::Recovery, ENOSPC}};
  r = write_text_atomic(path, "new content", WriteOptions{}, SaveEnvironment{&worse, dir / "recovery2"});
  ASSERT_FALSE(r);
  // Only the end is compared; the earlier part gives the temporary and in-place errors that other
  // tests check in full. The last error must be that of the recovery copy.
  EXPECT_TRUE(r.message().ends_with("; the previous content could not be put back or kept: No space left on device (os error 28))"))
      << r.message();
}

TEST(WriteTextFaults, NoTemporaryFileAndNoTarget) {
  ScratchDir dir;
  FailingOps ops;
  // Without a temporary the save would turn to writing in place, but no target exists, so the
  // failure to create the temporary is itself the answer and no empty file may appear.
  ops.faults = {{"open", Role::Temp, EACCES}};
  auto r = write_text_atomic(dir / "new.txt", "x", WriteOptions{}, SaveEnvironment{&ops, {}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::regex_match(r.message(), std::regex("cannot create temp file in " + ombrix::testing::regex_escape(dir.path()) +
                                                       ": Permission denied \\(os error 13\\) at path \"" +
                                                       ombrix::testing::regex_escape(dir.path()) + "/" + kTemp + "\"")))
      << r.message();
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));

  // Neither a replacement nor an in-place save touches what is not a regular file.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FailingOps fifo_ops;
  fifo_ops.target = dir / "fifo";
  // This fault would push the save towards writing in place, where opening a pipe for writing can
  // block until a reader comes. The refusal has to come before either way is tried.
  fifo_ops.faults = {{"open", Role::Temp, EACCES}};
  r = write_text_atomic(dir / "fifo", "x", WriteOptions{}, SaveEnvironment{&fifo_ops, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), (dir / "fifo").string() + ": not a regular file");
  // The log holds entries of the form "operation:role". A count of zero shows that the kind of the
  // target was checked before a temporary was attempted.
  EXPECT_EQ(std::count(fifo_ops.log.begin(), fifo_ops.log.end(), "open:temp"), 0);
}

TEST(WriteTextFaults, AFolderThatCannotBeCreatedNamesTheFile) {
  ScratchDir dir;
  FailingOps ops;
  // The 2 lets the first mkdir, for "a", succeed and fails the second, for "a/b", which is what
  // the two existence checks at the end confirm.
  ops.faults = {{"mkdir", Role::Folder, EACCES, 2}};
  auto r = write_text_atomic(dir / "a/b/c.txt", "x", WriteOptions{}, SaveEnvironment{&ops, {}});
  ASSERT_FALSE(r);
  // The message names the file to be saved, not the folder whose creation failed.
  EXPECT_EQ(r.message(), "cannot save " + (dir / "a/b/c.txt").string() + ": Permission denied (os error 13)");
  EXPECT_TRUE(std::filesystem::exists(dir / "a"));  // only parents were made
  EXPECT_FALSE(std::filesystem::exists(dir / "a/b"));
}

TEST(WriteTextFaults, TemporaryNamesNeverFollowAnExistingEntry) {
  ScratchDir dir;
  ombrix::testing::write_file(dir / "victim", "untouched");
  // A temporary opened through this link would write the new text into "victim", so creation must
  // insist on a name that has no entry at all, links included.
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / ".ombrix-AAAAAA.tmp").c_str()), 0);
  ombrix::testing::write_file(dir / ".ombrix-BBBBBB.tmp", "someone else's");
  FailingOps ops;
  // The names are offered in this order. The first is taken by the link and the second by a file,
  // so the third is the one that gets used.
  ops.names = {"AAAAAA", "BBBBBB", "CCCCCC"};
  auto r = write_text_atomic(dir / "doc.txt", "saved", WriteOptions{}, SaveEnvironment{&ops, {}});
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(ombrix::testing::read_file(dir / "doc.txt"), "saved");
  EXPECT_EQ(ombrix::testing::read_file(dir / "victim"), "untouched");
  EXPECT_EQ(ombrix::testing::read_file(dir / ".ombrix-BBBBBB.tmp"), "someone else's");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / ".ombrix-AAAAAA.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // CCCCCC was the temporary, and the rename turned it into doc.txt, so its old name must be gone.
  EXPECT_FALSE(std::filesystem::exists(dir / ".ombrix-CCCCCC.tmp"));

  // When every name is taken, creation gives up.
  FailingOps taken;
  // The same taken name comes up again and again, so the retries have to be limited, and the error
  // names the last attempt.
  taken.names = std::vector<std::string>(200, "BBBBBB");
  r = write_text_atomic(dir / "other.txt", "x", WriteOptions{}, SaveEnvironment{&taken, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "cannot create temp file in " + dir.path().string() + ": File exists (os error 17) at path \"" +
                             dir.path().string() + "/.ombrix-BBBBBB.tmp\"");
}

TEST(WriteTextFaults, AWritableFileInAFolderTheUserCannotWriteIsSavedInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every folder; the fault tests cover this path";
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0755), 0);
  std::string path = dir / "locked/f.txt";
  ombrix::testing::write_file(path, "old old old");
  // Mode 0555 forbids new entries and renames in the folder, while the file keeps its own write
  // permission: exactly the case where only an in-place save can work.
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  auto r = write_text_atomic(path, "new", WriteOptions{});
  ::chmod((dir / "locked").c_str(), 0755);
  // Checked after the folder is writable again, because a failed ASSERT leaves the test at once
  // and the scratch folder could then not be cleared.
  ASSERT_TRUE(r) << r.message();
  // The new text is shorter than the old, so this also proves the cut: without it the file would
  // read "new old old".
  EXPECT_EQ(ombrix::testing::read_file(path), "new");
}

}  // namespace
}  // namespace ombrix::files
