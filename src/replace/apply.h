// Replace in Files over a list of files: each file is checked (changed since the search, too
// large, not decodable), replaced in its own encoding, backed up byte for byte within the
// call's backup budget, and written in one step. A file that fails any step is left exactly
// as it was and answers a one-line reason; one file's failure never stops the others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/file_ops.h"
#include "replace/replacer.h"

namespace ombrix::replace {

inline constexpr std::uint64_t kFileSizeLimit = 268435456;   // 256 MiB, inclusive
inline constexpr std::uint64_t kBackupBudget = 1073741824;   // 1 GiB per call

inline constexpr const char* kChangedText = "changed since the search; file left unchanged (search again)";

struct ReplaceTarget {
  std::string path;
  std::vector<SkipPair> skip;
  std::optional<std::uint64_t> searched_ms;  // Unix milliseconds at which the search started
};
// The command table's reader: `skip` is a list of [line, col] arrays, missing = empty.
Status read_record(const Json& value, ReplaceTarget& out);

struct ReplaceResult {
  std::string path;
  std::uint64_t replaced = 0;
  std::optional<std::string> error;
  std::optional<std::string> backup;
  std::optional<std::string> digest;
};
// All five keys, in order, absent values as null.
Json to_json(const ReplaceResult& result);

// The number of backed-up bytes that the files of one call have left; spent in file order.
// With `record_summary`, the undo record is kept beside the backups as the call goes (see
// UndoJournal), so that a call cut off still leaves its undo.
struct BackupFolder {
  std::filesystem::path dir;
  std::uint64_t budget = kBackupBudget;
  std::optional<std::string> record_summary{};
};

// One result per target, in order, whatever happens to any one of them (a failure, even
// an exception, is that file's error). Without a backup folder no file is backed up.
std::vector<ReplaceResult> apply_replacements(const std::vector<ReplaceTarget>& targets, const Replacer& replacer,
                                              std::optional<BackupFolder> backups,
                                              platform::FileOps& ops = platform::system_file_ops());

}  // namespace ombrix::replace
