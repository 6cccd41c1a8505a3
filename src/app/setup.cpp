#include "app/setup.h"

#include "app/crash_log.h"
#include "bigfile/working_copy.h"
#include "platform/process.h"
#include "platform/temp_journal.h"
#include "replace/undo_record.h"

namespace ombrix::app {

void setup_app(const platform::Folders& folders) {
  // Children that stop reading must give write errors, not end the editor.
  platform::ignore_sigpipe();
  replace::remove_stale_replace_undo(folders);
  platform::start_temp_journal(folders);  // saves killed in an earlier run left temporary files
  // Working copies that a crashed run left behind go in the background.
  bigfile::sweep_stale_working_copies_once();
  if (auto logs = crash_log_folder(folders)) {
    install_crash_log_hook(*logs);
    install_fatal_handlers(*logs);
  }
}

}  // namespace ombrix::app
