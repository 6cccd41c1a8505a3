#include "replace/undo_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/paths.h"
#include "replace/read_bytes.h"
#include "text/utf8.h"

namespace ombrix::replace {
namespace {

constexpr std::chrono::nanoseconds kRecordLifetime = std::chrono::hours(24 * 7);
constexpr const char* kRecordName = "record.json";

}  // namespace

std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders) {
  if (folders.local.empty()) return std::nullopt;
  return folders.replace_undo();
}

bool replace_undo_record_fresh(const std::filesystem::path& dir, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::stat((dir / kRecordName).c_str(), &st) != 0) return false;
  using std::chrono::nanoseconds;
  const nanoseconds written = std::chrono::seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  const nanoseconds current = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch());
  if (written > current) return false;  // a record from the future counts as stale
  return current - written < kRecordLifetime;
}

bool replace_undo_record_fresh(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  return dir && replace_undo_record_fresh(*dir);
}

void remove_stale_replace_undo(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  if (!dir || replace_undo_record_fresh(*dir)) return;
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
}

std::optional<std::string> replace_undo_record(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  if (!dir || !replace_undo_record_fresh(*dir)) return std::nullopt;
  auto text = read_bytes(platform::system_file_ops(), (*dir / kRecordName).string());
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

Status replace_undo_record_set(const platform::Folders& folders, const std::optional<std::string>& record) {
  auto dir = replace_undo_dir(folders);
  if (!dir) return {};
  if (!record) {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
    return {};
  }
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return make_error(platform::os_error_text(error.value()));
  const std::string path = (*dir / kRecordName).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(platform::os_error_text(errno));
  std::size_t done = 0;
  while (done < record->size()) {
    ssize_t n = ::write(fd, record->data() + done, record->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return make_error(platform::os_error_text(e));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return make_error(platform::os_error_text(errno));
  return {};
}

}  // namespace ombrix::replace
