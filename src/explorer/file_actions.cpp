/*
 * Carries out actions on single entries and turns the system's error numbers into messages.
 * Creating, renaming and deleting call the FileOps they are given, whose calls return 0 or an
 * error number. Moving to the Trash instead builds an absolute path with platform helpers and
 * hands it over.
 */
#include "explorer/file_actions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/trash.h"

namespace ombrix::explorer {
namespace {

Error os_error(int err) { return make_error(platform::os_error_text(err)); }

// Stops at one character, so "/" stays itself while "/a/b//" becomes "/a/b".
std::string trim_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// 0 when `p` is a folder afterwards; `taken` is the error for an entry there that is not one.
int make_folder(const std::string& p, int taken, platform::FileOps& ops) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  if (ops.stat(p, st) == 0) return S_ISDIR(st.st_mode) ? 0 : taken;
  std::string parent = platform::parent_folder(p);
  // Parents come first: for "/a/b/c" with only "/a" there, the calls go down to "/a", then make
  // "b" and "c" on the way back. A file in the middle gives ENOTDIR, one at the end the caller's
  // `taken`. The comparison with `p` ends the recursion at a folder that is its own parent.
  if (!parent.empty() && parent != p) {
    if (int err = make_folder(parent, ENOTDIR, ops); err != 0) return err;
  }
  int err = ops.mkdir(p, 0777);
  // Another program may make the same folder at the same moment; that is still success.
  if (err == EEXIST && ops.stat(p, st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return err;
}

}  // namespace

Status create_dir(const std::string& path, platform::FileOps& ops) {
  if (path.empty()) return os_error(ENOENT);
  if (int err = make_folder(trim_trailing_slashes(path), EEXIST, ops); err != 0) return os_error(err);
  return {};
}

Status create_file(const std::string& path, platform::FileOps& ops) {
  if (path.empty()) return os_error(ENOENT);
  int fd = -1;
  // O_EXCL makes the test for an existing entry and the creation one step, so no other program can
  // slip a file in between.
  if (int err = ops.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666, fd); err != 0) return os_error(err);
  // Some file systems report a failure only on close, so its result counts too.
  if (int err = ops.close(fd); err != 0) return os_error(err);
  return {};
}

Status rename_entry(const std::string& from, const std::string& to, platform::FileOps& ops) {
  int err = ops.rename_noreplace(from, to);
  if (err == 0) return {};
  if (err == EEXIST) {
    // The same file under two spellings: a case-only rename where the file system folds case.
    struct stat a {}, b {};
    // Hard links share device and inode as well, but are separate entries, and rename() between
    // them does nothing yet reports success. The link count of 1 rules them out.
    if (ops.lstat(from, a) == 0 && ops.lstat(to, b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
        a.st_nlink == 1) {
      err = ops.rename(from, to);
      if (err == 0) return {};
    }
  }
  return make_error("cannot rename " + from + " to " + to + ": " + platform::os_error_text(err));
}

Status delete_file(const std::string& path, platform::FileOps& ops) {
  struct stat st {};
  // A link to a folder is refused too, as stat follows it. A dangling link fails stat and goes on
  // to unlink, which removes the link itself.
  if (ops.stat(path, st) == 0 && S_ISDIR(st.st_mode))
    return make_error(path + " is a folder; only a file can be deleted this way.");
  int err = ops.unlink(path);
  if (err != 0) return os_error(err);
  return {};
}

Status trash_entry(const std::string& path) {
  auto fail = [&](const std::string& why) { return make_error("Could not move " + path + " to the Trash: " + why); };
  if (path.empty()) return fail("the path is empty");
  std::string absolute = path;
  if (absolute[0] != '/') {
    std::string cwd = platform::current_folder();
    if (cwd.empty()) return fail("the current folder cannot be read");
    absolute = cwd + "/" + absolute;
  }
  absolute = trim_trailing_slashes(absolute);
  std::string name = platform::file_name(absolute);
  std::string parent = platform::parent_folder(absolute);
  if (name.empty() || parent.empty()) return fail("a root folder cannot be moved to the Trash");
  // Only the parent is resolved; resolving the whole path would replace a link by its target. If
  // "/home/x" links to "/data", "/home/x/a" becomes "/data/a".
  auto resolved = platform::canonical_path(parent);
  if (!resolved) return fail("its folder " + parent + " could not be resolved");
  // Under the root the plain join would give "//name".
  std::string item = *resolved == "/" ? "/" + name : *resolved + "/" + name;
  return platform::move_to_trash({item});
}

}  // namespace ombrix::explorer
