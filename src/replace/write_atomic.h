// Writing a replaced or restored file: through the one atomic replacement routine, and to a
// symbolic link's final target so that the link itself stays a link. A run over many files
// flushes each folder once at its end instead of after every file.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::replace {

// The folders whose new entries still have to reach the disk.
class FolderFlush {
 public:
  explicit FolderFlush(platform::FileOps& ops) : ops_(ops) {}
  FolderFlush(const FolderFlush&) = delete;
  FolderFlush& operator=(const FolderFlush&) = delete;
  ~FolderFlush() { flush(); }
  void add_folder_of(const std::string& path);
  // A failure changes nothing for the files: their renames are done.
  void flush();

 private:
  platform::FileOps& ops_;
  std::set<std::string> folders_;
};

// The errors are the replacement routine's texts. With `later`, the target's folder is
// flushed when `later` is, not now.
Status write_bytes_atomic(const std::string& path, std::string_view bytes,
                          platform::FileOps& ops = platform::system_file_ops(), FolderFlush* later = nullptr);

}  // namespace ombrix::replace
