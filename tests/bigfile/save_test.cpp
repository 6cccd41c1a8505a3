// Saving large documents: through a temporary file beside the target, keeping the
// target's permissions, and re-indexing the result.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <functional>

#include "bigfile/open.h"
#include "bigfile/save.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;
using testing::read_file;

using testing::numbered;

// A file renamed over another brings its own inode, so a changed number tells a replacement from a
// rewrite in place. Answers 0 if the path cannot be examined.
ino_t inode_of(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. Answers 0 on
// failure.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Looks for the temporary files a save writes beside its target. Their names start with a dot,
// unlike those of working copies, and subfolders are not searched.
bool leftovers(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".ombrix-", 0) == 0) return true;
  return false;
}

// Runs a check as an ordinary user: permission checks do not apply to root.
void as_unprivileged(const std::filesystem::path& dir, const std::function<void()>& check) {
  // Already an ordinary user: the check runs in this process and needs no child.
  if (::geteuid() != 0) return check();
  const uid_t nobody = 65534;
  // The child must be able to create files in the folder, and to pass through the parent folder to
  // reach it.
  ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
  std::filesystem::permissions(dir.parent_path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Status 3 tells this failure from a failed check, which gives 1.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
    // Failures are recorded in the child's own memory, so they reach the parent only as the exit
    // status. Leaving by _exit keeps the child from going on with the rest of the test run.
    check();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // False if a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status)) << "the check died";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged check failed";
}

TEST(BigSave, UneditedSaveRewritesThroughATemporaryFileAndIndexesAgain) {
  TempDir dir;
  Fixture f;
  std::string text = numbered(5000);
  auto p = dir.write("doc.log", text);
  IndexGate gate;
  // Open for the first index run; the gate is closed again only before the save.
  gate.open();
  auto opened = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(opened);
  rpc::Id id = f.register_doc(*opened);
  // Overwrites the local result, so that this test no longer holds on to what open_big_doc
  // returned.
  opened = make_error("moved");
  f.wait_indexed(id);
  ino_t before = inode_of(p);
  std::size_t events_before = f.events.progress_for(id).size();

  gate.close();  // hold the next run so that the answer shows it running
  Json info = f.ok("big_save", {{"id", id}});
  EXPECT_EQ(info["dirty"], false);
  EXPECT_EQ(read_file(p), text);
  EXPECT_NE(inode_of(p), before);  // replaced by the renamed temporary file
  EXPECT_FALSE(leftovers(dir.path()));
  gate.open();
  f.wait_indexed(id);
  // The index is complete before its run's last event goes out: wait for that event, the
  // second completing one.
  EXPECT_TRUE(f.events.wait_complete(id, 2));
  EXPECT_GT(f.events.progress_for(id).size(), events_before);  // the new run reported again
  EXPECT_EQ(f.lines(id, 4999, 2)["lines"], Json::array({"n4999", ""}));
}

TEST(BigSave, AnsweredIndexIsTheFreshOne) {
  TempDir dir;
  Fixture f;
  // Grows to at least three index chunks, so indexing it again takes more than one step.
  std::string text;
  while (text.size() < 3 * INDEX_CHUNK_BYTES) text += numbered(1000);
  auto p = dir.write("doc.log", text);
  IndexGate gate;
  gate.open();
  auto opened = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(opened);
  rpc::Id id = f.register_doc(*opened);
  opened = make_error("moved");
  f.wait_indexed(id);
  // Closed before the save, so the new run cannot finish. An answer that says indexed could only
  // describe the index of the file before the save.
  gate.close();
  Json info = f.ok("big_save", {{"id", id}});
  EXPECT_EQ(info["indexed"], false);
  EXPECT_TRUE(info["indexMs"].is_null());
  // Editing waits for the new index.
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 0}, {"text", "x"}}),
            "File is still being indexed; editing is available once indexing completes.");
  gate.open();
  f.wait_indexed(id);
}

// A document large enough that unedited runs are copied inside the kernel and the bytes go
// to the disk in several write-behind steps: edits at the start, at the end and at the
// edges of the copy buffer and of the steps land where they belong, twice in a row (the
// second save reads the first one's file).
TEST(BigSave, EditedLargeDocumentIsWrittenByteForByte) {
  constexpr std::uint64_t kWidth = 16;  // "%015u\n"
  // 80 MiB in lines of 16 bytes: 5,242,880 lines.
  constexpr std::uint64_t kLines = (80ULL << 20) / kWidth;
  // Filled with breaks, so copying 15 digits to the start of each line leaves its sixteenth byte
  // as the break.
  std::string text(kLines * kWidth, '\n');
  for (std::uint64_t i = 0; i < kLines; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%015llu", static_cast<unsigned long long>(i));
    std::memcpy(text.data() + i * kWidth, buf, kWidth - 1);
  }
  TempDir dir;
  Fixture f;
  auto p = dir.write("big.log", text);
  rpc::Id id = f.open_indexed(p);
  struct Edit {
    std::uint64_t line;
    std::string text;
  };
  const std::uint64_t buffer_edge = SAVE_BUFFER_BYTES / kWidth, step_edge = (32ULL << 20) / kWidth;
  const std::vector<std::vector<Edit>> rounds = {
      {{0, "first"},
       {buffer_edge - 1, "ends at the copy buffer's edge, and runs on a little"},
       {step_edge, ""},
       {2 * step_edge - 1, std::string(5 << 20, 'w')},  // more than the copy buffer holds
       {kLines - 1, "last line, longer than the others"}},
      {{1, "second"}, {step_edge + 3, "x"}, {kLines - 2, std::string(SAVE_BUFFER_BYTES, 'y')}},
  };
  for (const auto& round : rounds) {
    // Edits from the last line up, so that the offsets of the lines above stay those of the text.
    std::vector<Edit> order = round;
    std::sort(order.begin(), order.end(), [](const Edit& a, const Edit& b) { return a.line > b.line; });
    for (const auto& e : order) {
      std::uint64_t from = 0;
      // Finds the line by walking the breaks, since after the first edits a line no longer starts
      // at its number times 16.
      for (std::uint64_t l = 0; l < e.line; ++l) from = text.find('\n', from) + 1;
      text.replace(from, text.find('\n', from) - from, e.text);
      f.ok("big_replace_line", {{"id", id}, {"line", e.line}, {"text", e.text}});
    }
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not two texts of some
    // 80 MiB.
    EXPECT_TRUE(testing::text_of(f, id) == text) << "the document differs from the edited text";
    f.ok("big_save", {{"id", id}});
    EXPECT_TRUE(read_file(p) == text) << "the saved bytes differ from the document";
    EXPECT_FALSE(leftovers(dir.path()));
    // Editing is refused until the saved file is indexed, and the next round starts with edits.
    f.wait_indexed(id);
  }
}

TEST(BigSave, EditsAreWrittenAndTheHistoryStartsOver) {
  TempDir dir;
  Fixture f;
  std::string text = numbered(3000);
  auto p = dir.write("doc.log", text);
  rpc::Id id = f.open_indexed(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 1500}, {"text", "changed"}});
  f.ok("big_delete_lines", {{"id", id}, {"from", 0}, {"to", 9}});
  // The position is far beyond the 2,991 lines that are left at this point and is still accepted.
  f.ok("big_insert_lines", {{"id", id}, {"at", 9999}, {"text", "tail"}});
  std::vector<std::string> before = f.all_lines(id);
  Json info = f.ok("big_save", {{"id", id}});
  EXPECT_EQ(info["dirty"], false);
  f.wait_indexed(id);
  EXPECT_EQ(f.all_lines(id), before);
  std::string expect;
  // The last element is the text after the final break, so breaks go between the lines and none is
  // added at the end.
  for (std::size_t i = 0; i < before.size(); ++i) expect += before[i] + (i + 1 < before.size() ? "\n" : "");
  EXPECT_EQ(read_file(p), expect);
  Json undone = f.ok("big_undo", {{"id", id}});  // nothing to undo after a save
  EXPECT_EQ(undone["dirty"], false);
  EXPECT_EQ(f.all_lines(id), before);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "again"}});
  // The history begins at the save, so undoing the only edit since then leads back to the saved
  // state.
  EXPECT_EQ(f.ok("big_undo", {{"id", id}})["dirty"], false);
}

TEST(BigSave, SymbolicLinkWritesItsTargetAndStays) {
  TempDir dir;
  Fixture f;
  auto real = dir.write("real.log", "a\nb\n");
  auto link = dir / "link.log";
  std::filesystem::create_symlink(real, link);
  rpc::Id id = f.open_indexed(link);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "A"}});
  Json info = f.ok("big_save", {{"id", id}});
  // The document keeps the name it was opened by, although the bytes go to the link's target. A
  // rename onto the link itself would put a plain file in its place and leave real.log with the
  // old text.
  EXPECT_EQ(info["path"], link.string());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(real), "A\nb\n");
}

TEST(BigSave, SaveAsLeavesTheOldFileAndFollowsTheNewOne) {
  TempDir dir;
  Fixture f;
  auto old_path = dir.write("old.log", "one\ntwo\n");
  auto new_path = dir / "new.log";
  rpc::Id id = f.open_indexed(old_path);
  f.ok("big_replace_line", {{"id", id}, {"line", 1}, {"text", "TWO"}});
  Json info = f.ok("big_save", {{"id", id}, {"path", new_path.string()}});
  EXPECT_EQ(info["path"], new_path.string());
  EXPECT_EQ(read_file(old_path), "one\ntwo\n");
  EXPECT_EQ(read_file(new_path), "one\nTWO\n");
  // From here on the document is based on new.log, and the next edit needs that file's index.
  f.wait_indexed(id);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "ONE"}});
  f.ok("big_save", {{"id", id}, {"path", nullptr}});  // a plain save writes the new file
  EXPECT_EQ(read_file(new_path), "ONE\nTWO\n");
  EXPECT_EQ(read_file(old_path), "one\ntwo\n");
}

TEST(BigSave, FailuresChangeNothing) {
  TempDir dir;
  Fixture f;
  auto p = dir.write("doc.log", "a\nb\n");
  rpc::Id id = f.open_indexed(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "edited"}});

  // Two missing levels: the save creates no folders, and the error names the parent it could not
  // use.
  auto nowhere = dir / "no" / "such" / "x.log";
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", nowhere.string()}}),
            "cannot create temp file in " + nowhere.parent_path().string() + ": No such file or directory (os error 2)");
  auto folder = dir / "folder";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", folder.string()}}),
            "cannot save " + folder.string() + ": Is a directory");
  // A pipe, a device or a socket is never replaced by a plain file.
  auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", fifo.string()}}), fifo.string() + ": not a regular file");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", "/dev/null"}}), "/dev/null: not a regular file");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  // After all the refused targets the document still has its edit, its dirty state and its first
  // path; a failed save under another name must not take over that name.
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["dirty"], true);
  EXPECT_EQ(info["path"], p.string());
  EXPECT_EQ(f.lines(id, 0, 3)["lines"], Json::array({"edited", "b", ""}));
  EXPECT_EQ(read_file(p), "a\nb\n");
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST(BigSave, PermissionsOfTheTargetAreKept) {
  TempDir dir;
  Fixture f;
  auto p = dir.write("doc.log", "a\n");
  ::chmod(p.c_str(), 0640);
  rpc::Id id = f.open_indexed(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "b"}});
  f.ok("big_save", {{"id", id}});
  EXPECT_EQ(mode_of(p), 0640u);  // not the temporary file's private 0600

  f.wait_indexed(id);
  // No file exists there to take permissions from, so the new one gets the usual default instead
  // of the 0640 of the document's old file.
  auto fresh = dir / "fresh.log";
  f.ok("big_save", {{"id", id}, {"path", fresh.string()}});
  // The mask can be read only by setting it, so it is set to some value and put back on the next
  // line. With a mask of 022 the expected mode is 0644.
  mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(mode_of(fresh), 0666u & ~mask);
}

TEST(BigSave, ReadOnlyTargetsAndFoldersAreRefused) {
  TempDir dir;
  auto ro = dir.write("readonly.log", "keep\n");
  ::chmod(ro.c_str(), 0444);
  auto locked = dir / "locked";
  std::filesystem::create_directory(locked);
  auto inside = locked / "doc.log";
  // Written before the folder is locked, so that there is a document to open inside it.
  std::ofstream(inside) << "x\n";
  as_unprivileged(dir.path(), [&] {
    ::chmod(locked.c_str(), 0500);
    // Made inside the check because fork carries over only the calling thread; background work
    // begun before it would not go on in the child.
    Fixture f;
    rpc::Id id = f.open_indexed(ro);
    // The folder is writable, and a rename needs no more than that, so the system would let a
    // read-only file be replaced. The save has to look at the target's own permissions to refuse.
    EXPECT_EQ(f.error("big_save", {{"id", id}}), "cannot save " + ro.string() + ": Permission denied (os error 13)");
    EXPECT_EQ(read_file(ro), "keep\n");
    rpc::Id in_locked = f.open_indexed(inside);
    // Here the folder is what refuses: the temporary file is created beside the target, and that
    // already fails.
    EXPECT_EQ(f.error("big_save", {{"id", in_locked}, {"path", (locked / "new.log").string()}}),
              "cannot create temp file in " + locked.string() + ": Permission denied (os error 13)");
    ::chmod(locked.c_str(), 0700);
  });
}

TEST(BigSave, Utf16DocumentsAreWrittenAsTheyAre) {
  TempDir dir;
  Fixture f;
  // The length is given because the text contains zero bytes, which would otherwise end it early.
  std::string bytes("\xFE\xFF\0a\0\r\0\n\0b", 10);
  auto p = dir.write("wide.txt", bytes);
  rpc::Id id = f.open_indexed(p);
  f.ok("big_insert_lines", {{"id", id}, {"at", 1}, {"text", "\xE2\x82\xAC"}});
  f.ok("big_save", {{"id", id}});
  // The euro sign, three bytes in UTF-8, is stored as 20 AC. With the document's own CRLF, 00 0D
  // 00 0A, the insert adds 6 bytes to the 10.
  EXPECT_EQ(read_file(p), std::string("\xFE\xFF\0a\0\r\0\n\x20\xAC\0\r\0\n\0b", 16));
  f.wait_indexed(id);
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"a", "\xE2\x82\xAC", "b"}));
}

TEST(BigSave, SavingAWorkingCopyBasedDocumentDeletesTheCopy) {
  TempDir dir;
  Fixture f;
  auto own = dir.write("own.log", "old\n");
  auto working = dir.write("ombrix-AbC123", "new\n");  // what Replace All leaves as the base
  rpc::Id id = f.open_indexed(own);
  {
    auto doc = f.doc(id);
    auto guard = write_doc(*doc);
    // Sets by hand the state a replacement leaves: the text comes from the working copy while the
    // document still belongs to own.log.
    ASSERT_TRUE(rebase_document(*doc, working));
    doc->working_copy = WorkingCopy{working, false, true, nullptr};
    // The base reads "new" and own.log still holds "old", so no step of the history equals the
    // file, and the document must report itself dirty though it has no edits.
    doc->saved_reachable = false;
  }
  f.wait_indexed(id);
  EXPECT_EQ(f.ok("big_info", {{"id", id}})["dirty"], true);
  Json info = f.ok("big_save", {{"id", id}});
  EXPECT_EQ(info["dirty"], false);
  // The save goes to the document's own path and not to the base it reads from; after that the
  // working copy is no longer needed.
  EXPECT_EQ(read_file(own), "new\n");
  EXPECT_FALSE(std::filesystem::exists(working));
}

TEST(BigSave, SameFileComparesTheFilesNotTheNames) {
  TempDir dir;
  auto a = dir.write("a", "1");
  auto link = dir / "l";
  std::filesystem::create_symlink(a, link);
  EXPECT_TRUE(same_file(a, link));
  EXPECT_TRUE(same_file(a, dir.path() / "." / "a"));
  EXPECT_FALSE(same_file(a, dir.write("b", "1")));
  // A path that does not exist is the same as no file, and asking is not an error.
  EXPECT_FALSE(same_file(a, dir / "missing"));
  // A link leads to the real file, so that a save replaces that file and the link stays; a path
  // that is no link comes back as given.
  EXPECT_EQ(resolve_save_target(link), std::filesystem::canonical(a));
  EXPECT_EQ(resolve_save_target(a), a);
}

}  // namespace
}  // namespace ombrix::bigfile
