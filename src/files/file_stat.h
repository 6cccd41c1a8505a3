// `FileStat` and the path queries of the page: status, existence and canonical form.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::files {

struct FileStat {
  std::string path;  // as the caller gave it
  std::string name;  // its last component, "" when it has none
  std::uint64_t size = 0;
  bool is_dir = false;
  std::uint64_t modified_ms = 0;
  bool readonly = false;
};

// Last-write time in Unix milliseconds; 0 for a time before 1970.
std::uint64_t modified_ms(const struct stat& st);

// "{path}: {system error text}".
std::string path_error(const std::string& path, int error_number);

// The status of a path, links followed. A folder reports size 0 (its entry size means
// nothing to the page); `readonly` says whether this user may write it.
Result<FileStat> stat_file(const std::string& path, platform::FileOps& ops = platform::system_file_ops());

bool path_exists(const std::string& path);

// Whether both paths exist and name the same file (device and inode equal, links
// followed): two names that differ only in letter case may be one file on a folder that
// ignores case, and removing "the other one" would then remove the file just written.
bool same_file(const std::string& a, const std::string& b);

// The canonical absolute path in display form, or the input unchanged when it cannot be
// resolved (bytes as the file system has them).
std::string fs_normalize_path(const std::string& path);

}  // namespace ombrix::files
