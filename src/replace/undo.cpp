#include "replace/undo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "replace/digest.h"
#include "platform/replace_file.h"
#include "replace/parallel_writes.h"
#include "replace/read_bytes.h"
#include "replace/write_atomic.h"
#include "rpc/args.h"

namespace ombrix::replace {
namespace {

// Only "{n}.bak" directly inside the replace-undo folder, links resolved, is a backup.
bool is_our_backup(const std::string& backup, const std::filesystem::path& undo_dir) {
  auto real = platform::canonical_path(backup);
  auto dir = platform::canonical_path(undo_dir.string());
  if (!real || !dir) return false;
  if (platform::parent_folder(*real) != *dir) return false;
  std::string name = platform::file_name(*real);
  if (name.size() <= 4 || name.substr(name.size() - 4) != ".bak") return false;
  return std::all_of(name.begin(), name.end() - 4, [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

Status read_record(const Json& value, UndoEntry& out) {
  if (!value.is_object()) return rpc::detail::type_error(value, "struct UndoEntry");
  if (auto s = rpc::read_member(value, "path", out.path); !s) return s;
  if (auto s = rpc::read_member(value, "backup", out.backup); !s) return s;
  if (auto s = rpc::read_member(value, "digest", out.digest); !s) return s;
  return {};
}

namespace {

// The backup can take the file's place by a rename when it would come back as the file was:
// the same permissions and owner (a backup kept as the original file has them anyway), no
// other name, on the same file system. Its bytes reached the disk when it was made.
bool can_move_back(platform::FileOps& ops, const std::string& backup, const std::string& target) {
  struct stat b {}, t {};
  if (ops.lstat(backup, b) != 0 || !S_ISREG(b.st_mode) || b.st_nlink != 1) return false;
  if (ops.stat(target, t) != 0 || !S_ISREG(t.st_mode)) return false;
  return b.st_dev == t.st_dev && (b.st_mode & 07777) == (t.st_mode & 07777) && b.st_uid == t.st_uid &&
         b.st_gid == t.st_gid;
}

void restore_one(const UndoEntry& entry, const std::filesystem::path& undo_dir, platform::FileOps& ops,
                 FolderFlush& flush, ReplaceResult& r) {
  auto current = read_bytes(ops, entry.path);
  if (!current) {
    r.error = current.message();
    return;
  }
  bool rewritten = content_digest(*current) == entry.digest;
  struct stat st {};
  if (int e = ops.stat(entry.backup, st)) {
    r.error = rewritten ? "backup missing: " + platform::os_error_text(e) : kChangedSinceReplaceText;
    return;
  }
  if (!is_our_backup(entry.backup, undo_dir)) {
    r.error = rewritten ? "backup missing: not a backup of the last Replace in Files" : kChangedSinceReplaceText;
    return;
  }
  if (!rewritten) {
    // A replace cut off before this file's write left it as its backup holds it: nothing to
    // put back. Anything else is a change made since, which stays.
    auto original = static_cast<std::uint64_t>(st.st_size) == current->size() ? read_bytes(ops, entry.backup)
                                                                                 : Result<std::string>(std::string());
    if (!original || static_cast<std::uint64_t>(st.st_size) != current->size() || *original != *current) {
      r.error = kChangedSinceReplaceText;
      return;
    }
    ops.unlink(entry.backup);
    r.replaced = 1;
    return;
  }
  const std::string target = platform::resolve_save_target(entry.path, ops);
  // Dated now, as a write would be: tools that compare times (make) see the file change.
  if (can_move_back(ops, entry.backup, target) && ::utimensat(AT_FDCWD, entry.backup.c_str(), nullptr, 0) == 0 &&
      ops.rename(entry.backup, target) == 0) {
    flush.add_folder_of(target);
    r.replaced = 1;
    return;
  }
  auto original = read_bytes(ops, entry.backup);
  if (!original) {
    r.error = "backup missing: " + original.message();
    return;
  }
  if (auto s = write_bytes_atomic(entry.path, *original, ops, &flush); !s) {
    r.error = s.message();
    return;
  }
  ops.unlink(entry.backup);
  r.replaced = 1;
}

}  // namespace

std::vector<ReplaceResult> restore_replaced_files(const std::vector<UndoEntry>& entries,
                                                  const std::filesystem::path& undo_dir, platform::FileOps& ops) {
  std::vector<ReplaceResult> results;
  results.reserve(entries.size());
  FolderFlush flush(ops);
  {
    // Nothing of an undo depends on the order of the files, so each one is done whole by a
    // writer; a result keeps its place (reserved above) while its file is under way.
    ParallelWrites writes(writer_threads_for(ops));
    for (const auto& entry : entries) {
      ReplaceResult& r = results.emplace_back();
      r.path = entry.path;
      writes.claim(entry.path);
      writes.submit([&entry, &undo_dir, &ops, &flush, &r] { restore_one(entry, undo_dir, ops, flush, r); });
    }
    writes.drain();
  }
  flush.flush();
  return results;
}

}  // namespace ombrix::replace
