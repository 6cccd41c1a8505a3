#include "appdata/app_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/utf8.h"
#include "files/save.h"
#include "platform/paths.h"

namespace ombrix::appdata {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

Error path_error(const std::filesystem::path& path, int error_number) {
  return make_error(path.string() + ": " + platform::os_error_text(error_number));
}

// mkdir for the folder and each missing parent, each new one private to the user.
Status create_folder_chain(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (::mkdir(built.c_str(), kFolderMode) == 0 || errno == EEXIST) continue;
    return path_error(built, errno);
  }
  return {};
}

Error link_refused(const std::filesystem::path& path) { return make_error(path.string() + ": " + kLinkRefused); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Status check_app_data_name(std::string_view name) {
  if (name.empty() || name == ".") return make_error(kInvalidName);
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20) return make_error(kInvalidName);
  }
  if (name.find("..") != std::string_view::npos) return make_error(kInvalidName);
  return {};
}

Result<std::filesystem::path> app_data_dir(const std::filesystem::path& roaming) {
  std::filesystem::path dir = roaming.lexically_normal();
  if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return path_error(dir, errno);
    if (auto s = create_folder_chain(dir); !s) return s.error();
    if (::stat(dir.c_str(), &st) != 0) return path_error(dir, errno);
  }
  if (!S_ISDIR(st.st_mode)) return path_error(dir, ENOTDIR);
  // A folder that another program (or an older run) made open to others is ours to close:
  // the files in it hold unsaved text and the list of trusted folders.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    if (::chmod(dir.c_str(), st.st_mode & 07700) != 0) return path_error(dir, errno);
  }
  return dir;
}

Result<std::optional<std::string>> app_read(const std::filesystem::path& roaming, std::string_view name) {
  auto dir = app_data_dir(roaming);
  if (!dir) return dir.error();
  if (auto s = check_app_data_name(name); !s) return s.error();
  std::filesystem::path path = *dir / std::string(name);

  // Non-blocking, so that a pipe of that name cannot hold the main thread.
  Fd file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (file.fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return link_refused(path);
    return path_error(path, errno);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return path_error(path, errno);
  if (S_ISDIR(st.st_mode)) return path_error(path, EISDIR);
  if (!S_ISREG(st.st_mode)) return make_error(path.string() + ": not a regular file");

  std::string text;
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(file.fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return path_error(path, errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!text::is_valid_utf8(bytes, text.size()))
    return make_error(path.string() + ": the file is not valid UTF-8 text");
  return std::optional<std::string>(std::move(text));
}

Status app_write(const std::filesystem::path& roaming, std::string_view name, std::string_view content,
                 const std::filesystem::path& recovery) {
  auto dir = app_data_dir(roaming);
  if (!dir) return dir.error();
  if (auto s = check_app_data_name(name); !s) return s.error();
  std::string path = (*dir / std::string(name)).string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link_refused(path);

  files::SaveEnvironment env;
  env.recovery_folder = recovery;
  env.mode_for_new = kFileMode;
  auto saved = files::write_text_atomic(path, content, files::WriteOptions{}, env);
  if (!saved) return saved.error();
  // A file that an older run left open to others keeps its mode through the replacement;
  // the folder already closes it to them, and the file follows so that a copy of the folder
  // (a backup, a moved profile) stays private too.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) != kFileMode && st.st_uid == ::geteuid())
    ::chmod(path.c_str(), kFileMode);
  return {};
}

}  // namespace ombrix::appdata
