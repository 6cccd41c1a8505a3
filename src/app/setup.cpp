#include "app/setup.h"

#include <sys/stat.h>

#include "app/crash_log.h"
#include "platform/process.h"

namespace ombrix::app {
namespace {

constexpr std::chrono::nanoseconds kReplaceUndoLifetime = std::chrono::hours(24 * 7);

}  // namespace

std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders) {
  if (folders.local.empty()) return std::nullopt;
  return folders.replace_undo();
}

bool replace_undo_record_fresh(const std::filesystem::path& dir, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::stat((dir / "record.json").c_str(), &st) != 0) return false;
  using std::chrono::nanoseconds;
  const nanoseconds written = std::chrono::seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  const nanoseconds current = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch());
  if (written > current) return false;  // a record from the future counts as stale
  return current - written < kReplaceUndoLifetime;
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

void setup_app(const platform::Folders& folders) {
  // Children that stop reading must give write errors, not end the editor.
  platform::ignore_sigpipe();
  remove_stale_replace_undo(folders);
  if (auto logs = crash_log_folder(folders)) {
    install_crash_log_hook(*logs);
    install_fatal_handlers(*logs);
  }
}

}  // namespace ombrix::app
