// Putting replaced files back from their backups: a file is restored only while its bytes
// are still exactly what the replace wrote, and only from a numbered backup inside the
// replace-undo folder, so that a forged record cannot copy an arbitrary file over another.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/file_ops.h"
#include "replace/apply.h"
#include "replace/undo_record.h"

namespace ombrix::replace {

inline constexpr const char* kChangedSinceReplaceText = "changed since the replace; not restored";

Status read_record(const Json& value, UndoEntry& out);

// One result per entry: `replaced` 1 when restored, `backup` and `digest` always null.
std::vector<ReplaceResult> restore_replaced_files(const std::vector<UndoEntry>& entries,
                                                  const std::filesystem::path& undo_dir,
                                                  platform::FileOps& ops = platform::system_file_ops());

}  // namespace ombrix::replace
