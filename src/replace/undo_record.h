// The replace-undo folder and the interface's record in it: where the backups of the last
// Replace in Files and "record.json" live, how long they count, and the text of the record,
// which is stored and answered without being looked into.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/folders.h"

namespace ombrix::replace {

// The folder that holds the Replace in Files backups and "record.json"; none without an
// application data folder.
std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders);

// True while "record.json" (or the journal of a replace cut off) in that folder is younger
// than seven days.
bool replace_undo_record_fresh(const platform::Folders& folders);

// The same rule for "record.json" in `dir`, as of `now`: a record exactly seven days old, one
// dated after `now`, and a missing one are stale.
bool replace_undo_record_fresh(const std::filesystem::path& dir,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Removes the folder unless its record is fresh; run once at start. Failures leave the
// folder for the next start.
void remove_stale_replace_undo(const platform::Folders& folders);

// The record's text while it is fresh and valid UTF-8, else none. Never fails. Without a
// "record.json", the journal of a replace that was cut off answers in the same form.
std::optional<std::string> replace_undo_record(const platform::Folders& folders);

// One file the undo can put back: its path, its backup, and the digest of what the replace wrote.
struct UndoEntry {
  std::string path;
  std::string backup;
  std::string digest;
};

// The record of a replace under way, kept by the back end itself: started before the first
// file is rewritten, with one line added before each file's write, so that a replace cut off
// (a crash, a kill) still leaves an undo for every file it may have rewritten; a file whose
// write never happened is recognised by the undo as still holding its backup's bytes. The
// finished replace leaves "record.json" in the interface's form, naming the files rewritten.
class UndoJournal {
 public:
  // Writes the journal's first line into `dir` (the fresh backup folder). A journal that
  // cannot be written leaves the undo to the interface's record, as before.
  UndoJournal(const std::filesystem::path& dir, const std::string& summary);
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;
  ~UndoJournal();

  // Before the file's write starts; from any writer.
  void add(const UndoEntry& entry);
  // The replace answered: "record.json" lists `rewritten` (none: no record) and the journal goes.
  void finish(const std::vector<UndoEntry>& rewritten);

 private:
  std::filesystem::path dir_;
  std::string summary_;
  std::mutex mutex_;  // one whole line at a time
  int fd_ = -1;
};

// The interface's record text: {"entries": [{path, backup, digest}...], "summary": ...}.
std::string undo_record_text(const std::vector<UndoEntry>& entries, const std::string& summary);

// The record of a journal's text: its first line is the summary, each further whole line
// one file; a line cut off by a kill, or one that does not read, ends it. None without a
// file.
std::optional<std::string> record_of_journal(const std::string& journal);

// Stores `record` as "record.json" (the folder made first), or with none removes the folder
// with every backup in it. Without an application data folder the record is dropped
// quietly; a folder or file that cannot be written answers the system's text.
Status replace_undo_record_set(const platform::Folders& folders, const std::optional<std::string>& record);

}  // namespace ombrix::replace
