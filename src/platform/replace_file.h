// Replacing a file so that a reader sees either its old bytes or the new ones, never a part:
// the bytes go to a temporary file beside the target (".ombrix-" + six letters or digits +
// ".tmp", created new, never through an existing name or link), are flushed to the disk, and
// the temporary file is renamed over the target, which keeps its mode and owner. While a named
// temporary file exists it is noted in the temporary-file journal (platform/temp_journal.h). Every file
// effect goes through a FileOps, so that tests can make any single one fail.
//
// Only a regular file is ever replaced: renaming over a FIFO, a device or a socket would put
// a plain file in its place (a device node gone, a pipe's readers cut off), and a folder
// cannot be renamed over. Those targets are refused and left as they are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_ops.h"
#include "platform/temp_journal.h"

namespace ombrix::platform {

// The file a save of `path` writes: the end of a chain of symbolic links (so that the links
// stay), else the path itself. A link whose target does not exist yet (a dangling link) is
// written through as a live one is: the save creates its target. Fails with
// "{path}: Too many levels of symbolic links (os error 40)" for a chain that loops.
Result<std::string> find_save_target(const std::string& path, FileOps& ops = system_file_ops());

// find_save_target, or the path itself where that fails: replace_target_kind then counts the
// looping link as not a regular file, so it is refused and never replaced.
std::string resolve_save_target(const std::string& path, FileOps& ops = system_file_ops());

// What stands at a replacement's target, links followed.
enum class TargetKind { Missing, Regular, Folder, Special };

// `st` receives the target's metadata when it exists. A chain of links that loops is special.
// A target whose metadata cannot be read for another reason than its absence counts as
// missing: creating the replacement then fails with the system's own text.
TargetKind replace_target_kind(FileOps& ops, const std::string& target, struct stat* st = nullptr);

// The temporary file of one replacement, in the target's folder; deleted again unless the
// replacement went through.
class TempFile {
 public:
  // A named file: ".ombrix-" + random_name_part(6) + ".tmp", redrawn while the name exists.
  // Errors read "{system error} at path \"{temporary path}\"".
  static Result<TempFile> create(FileOps& ops, const std::string& folder);
  // A file without a name until the replacement gives it one, so that a crash in the middle
  // of a long write leaves nothing behind; a named file where the file system has no such
  // files. Errors read as create's.
  static Result<TempFile> create_unnamed(FileOps& ops, const std::string& folder);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  // Empty while the file has no name.
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }
  int fd() const { return fd_; }
  FileOps& ops() const { return *ops_; }
  std::uint64_t written() const { return written_; }

  // Every byte, retrying interrupted and short writes.
  Status write_all(std::string_view data);
  // Flushes to the disk; a failure here means the bytes may not be durable.
  Status sync();
  Status close();
  // Names an unnamed file (".ombrix-XXXXXX.tmp" in its folder); nothing for a named one.
  // Answers the system's error text.
  Status give_name();
  // The file now lives under another name: nothing to delete.
  void keep() {
    kept_ = true;
    note_.release();
  }

  // "{text} at path \"{temporary path}\"".
  std::string error_at(int error_number) const;

 private:
  TempFile(FileOps& ops, std::string folder, std::string path, int fd, TempNote note)
      : ops_(&ops), folder_(std::move(folder)), path_(std::move(path)), fd_(fd), note_(std::move(note)) {}

  FileOps* ops_;
  std::string folder_;
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
  std::uint64_t written_ = 0;
  TempNote note_;  // the journal's note of a named file, so that a killed process's is swept
};

// Puts the written temporary file in the target's place: the target's owner and mode go to it
// first (a new file gets `mode_for_new` less the umask), a target this user may not
// write is refused (a rename would not ask), a target that is not a regular file is refused
// ("not a regular file", or the system's text for a folder), then the rename, then the folder
// is flushed. Errors are the system's text.
// With `sync_folder` false the folder is not flushed: a caller that replaces many files
// flushes each folder once when it is done.
Status replace_file_atomically(TempFile& temp, const std::string& target, mode_t mode_for_new = 0666,
                               bool sync_folder = true);

struct ReplaceOptions {
  FileOps* ops = nullptr;                 // the system's when not given
  std::optional<mode_t> mode_for_new;     // 0666 when not given; the umask applies either way
  bool sync_folder = true;                // see replace_file_atomically
};

// The whole routine for bytes in memory: refuses a target that is not a regular file with
// "{target}: not a regular file" (a folder: "{target}: Is a directory (os error 21)") before
// anything is written, then writes, flushes and replaces. The target's folder must exist.
// Other errors read "{target}: {error}", or the temporary file's own texts.
Status write_file_atomically(const std::string& target, std::string_view bytes, const ReplaceOptions& options = {});

}  // namespace ombrix::platform
