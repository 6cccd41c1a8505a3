/*
 * Answers path questions mostly through stat, which follows links. stat_file goes through the
 * given FileOps, while path_exists and same_file call the system directly, so a substituted
 * FileOps does not reach them.
 */
#include "files/file_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace ombrix::files {

std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  // Rounds down: 5 s and 250999999 ns give 5250.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::string path_error(const std::string& path, int error_number) {
  return path + ": " + platform::os_error_text(error_number);
}

Result<FileStat> stat_file(const std::string& path, platform::FileOps& ops) {
  struct stat st {};
  // An empty path is reported as not found without asking ops.
  if (path.empty()) return make_error(path_error(path, ENOENT));
  if (int error = ops.stat(path, st)) return make_error(path_error(path, error));
  FileStat s;
  s.path = path;
  s.name = platform::file_name(path);
  s.is_dir = S_ISDIR(st.st_mode);
  s.size = s.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
  s.modified_ms = modified_ms(st);
  s.readonly = ops.access_writable(path) != 0;
  return s;
}

bool path_exists(const std::string& path) {
  struct stat st {};
  // A failure of whatever kind counts as absent, including a dangling link or a parent folder that
  // may not be searched.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string fs_normalize_path(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  return canonical ? platform::display_path(*canonical) : path;
}

}  // namespace ombrix::files
