/*
 * Prepares the folder for the HTTP tool's files and clears old ones out of it. Each folder level
 * is created if needed and then checked for its kind, owner and mode, whether or not it was there
 * before. The sweep holds the folder open by descriptor and deletes relative to that, and it
 * reports no errors.
 */
#include "http/response_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/paths.h"

namespace ombrix::http {
namespace {

// An existing entry is no error yet, because lstat judges whatever stands there. lstat reports a
// link as a link, so one fails the folder test. Mode 0755 & 077 leaves 055 and is refused; 0700
// leaves 0.
Status private_level(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(dir.string() + ": " + platform::os_error_text(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return make_error(dir.string() + ": " + platform::os_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return make_error(dir.string() + ": the folder is not private to this user");
  return {};
}

}  // namespace

// The outer level comes first: mkdir makes one level at a time, and a private parent keeps other
// users from swapping the inner folder.
Result<std::filesystem::path> response_folder(const std::filesystem::path& temp) {
  auto ombrix = temp / "Ombrix";
  if (auto s = private_level(ombrix); !s) return s.error();
  auto api = ombrix / "api";
  if (auto s = private_level(api); !s) return s.error();
  return api;
}

void sweep_response_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd), ::closedir);
  // Once fdopendir succeeds, closedir closes the descriptor too, so it is closed by hand only
  // here.
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const auto limit_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kResponseLifetime).count();
  while (dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const long long modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    // An entry exactly 86,400 seconds old still stays.
    if (modified_ns > now_ns || now_ns - modified_ns <= limit_ns) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);  // a folder fails here and stays
  }
}

std::string extension_for(std::string_view content_type) {
  std::string lower(content_type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The first match in list order wins: "application/xhtml+xml" holds both "html" and "xml" and
  // gets "html".
  for (auto [needle, ext] : {std::pair{"json", "json"}, {"html", "html"}, {"xml", "xml"}, {"csv", "csv"},
                             {"yaml", "yaml"}, {"javascript", "js"}})
    if (lower.find(needle) != std::string::npos) return ext;
  return "txt";
}

}  // namespace ombrix::http
