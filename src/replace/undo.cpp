#include "replace/undo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "replace/digest.h"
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

std::vector<ReplaceResult> restore_replaced_files(const std::vector<UndoEntry>& entries,
                                                  const std::filesystem::path& undo_dir, platform::FileOps& ops) {
  std::vector<ReplaceResult> results;
  results.reserve(entries.size());
  FolderFlush flush(ops);
  for (const auto& entry : entries) {
    ReplaceResult& r = results.emplace_back();
    r.path = entry.path;
    auto current = read_bytes(ops, entry.path);
    if (!current) {
      r.error = current.message();
      continue;
    }
    if (content_digest(*current) != entry.digest) {
      r.error = kChangedSinceReplaceText;
      continue;
    }
    struct stat st {};
    if (int e = ops.stat(entry.backup, st)) {
      r.error = "backup missing: " + platform::os_error_text(e);
      continue;
    }
    if (!is_our_backup(entry.backup, undo_dir)) {
      r.error = "backup missing: not a backup of the last Replace in Files";
      continue;
    }
    auto original = read_bytes(ops, entry.backup);
    if (!original) {
      r.error = "backup missing: " + original.message();
      continue;
    }
    if (auto s = write_bytes_atomic(entry.path, *original, ops, &flush); !s) {
      r.error = s.message();
      continue;
    }
    ops.unlink(entry.backup);
    r.replaced = 1;
  }
  flush.flush();
  return results;
}

}  // namespace ombrix::replace
