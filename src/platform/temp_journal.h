// The temporary files of replacements in flight, noted where the next start finds them. A save
// writes ".ombrix-XXXXXX.tmp" beside its target, anywhere on the disk; a process killed in the
// middle (kill -9, a power cut after the journal reached the disk) leaves it there, hidden, for
// good. So every named temporary file is noted in the journal folder before it is created and
// the note removed once the file is renamed into place or deleted, and a start removes what
// the notes of processes that no longer run point to.
//
// One note is one small file, "{pid}-{process start time}-{n}", holding the temporary file's
// path. A note of a process that still runs (another window of the program) is left alone.
// A noted path is deleted only while it still carries the temporary name, is a regular file
// and belongs to this user: a note never makes the sweep delete anything else. Noting is best
// effort: a journal that cannot be written never stops a save.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/folders.h"

namespace ombrix::platform {

// Sweeps the journal folder below local application data ("temp-files", created private to
// the user), then notes this process's temporary files there. Answers how many left-over
// temporary files were deleted.
std::size_t start_temp_journal(const Folders& folders);
// The same with the journal folder itself.
std::size_t start_temp_journal(const std::filesystem::path& folder);
// Notes nothing more (for tests); notes already written stay.
void stop_temp_journal();

// Whether a file name has the form of a replacement's temporary file: ".ombrix-" + six
// letters or digits + ".tmp".
bool is_temp_file_name(std::string_view name);

// The note of one temporary file, removed when the owner lets go of it. Empty (and free)
// while no journal is started.
class TempNote {
 public:
  TempNote() = default;
  explicit TempNote(const std::string& temp_path);
  TempNote(TempNote&& other) noexcept : note_(std::move(other.note_)) { other.note_.clear(); }
  TempNote& operator=(TempNote&& other) noexcept;
  TempNote(const TempNote&) = delete;
  TempNote& operator=(const TempNote&) = delete;
  ~TempNote() { release(); }

  void release() noexcept;

 private:
  std::string note_;  // the note's own path, empty when nothing was noted
};

}  // namespace ombrix::platform
