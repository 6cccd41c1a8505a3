/*
 * Writes to the file a path finally leads to, then has its folder flushed at once or noted in a
 * FolderFlush, whose set holds a folder once however many files it has.
 */
#include "replace/write_atomic.h"

#include "platform/paths.h"
#include "platform/replace_file.h"

namespace ombrix::replace {

void FolderFlush::add_folder_of(const std::string& path) {
  std::string folder = platform::parent_folder(path);
  folders_.insert(folder.empty() ? "." : folder);
}

void FolderFlush::flush() {
  for (const auto& folder : folders_) ops_.fsync_folder(folder);
  // Emptied so that the destructor's flush does not repeat the work.
  folders_.clear();
}

Status write_bytes_atomic(const std::string& path, std::string_view bytes, platform::FileOps& ops, FolderFlush* later) {
  std::string target = platform::resolve_save_target(path, ops);
  platform::ReplaceOptions options;
  options.ops = &ops;
  options.sync_folder = later == nullptr;
  auto status = platform::write_file_atomically(target, bytes, options);
  if (later) later->add_folder_of(target);
  return status;
}

}  // namespace ombrix::replace
