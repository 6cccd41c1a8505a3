#include "app/setup.h"

#include "app/crash_log.h"
#include "platform/process.h"
#include "replace/undo_record.h"

namespace ombrix::app {

void setup_app(const platform::Folders& folders) {
  // Children that stop reading must give write errors, not end the editor.
  platform::ignore_sigpipe();
  replace::remove_stale_replace_undo(folders);
  if (auto logs = crash_log_folder(folders)) {
    install_crash_log_hook(*logs);
    install_fatal_handlers(*logs);
  }
}

}  // namespace ombrix::app
