// Handlers of the Replace in Files commands and of the undo record.
#include "replace/commands.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "replace/apply.h"
#include "replace/replace_lock.h"
#include "replace/replacer.h"
#include "replace/undo.h"
#include "replace/undo_record.h"

namespace ombrix::replace {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

struct ReplaceArgs {
  std::vector<ReplaceTarget> files;
  search::SearchQuery query;
  std::string replacement;
};
struct UndoArgs {
  std::vector<UndoEntry> entries;
};
struct RecordSetArgs {
  std::optional<std::string> record;
};

// Empties the replace-undo folder and makes it again; none when it cannot be made, and the
// replace then runs without backups.
std::optional<BackupFolder> fresh_backup_folder(const platform::Folders& folders, std::string summary) {
  auto dir = replace_undo_dir(folders);
  if (!dir) return std::nullopt;
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error || !std::filesystem::is_directory(*dir, ignored)) return std::nullopt;
  return BackupFolder{*dir, kBackupBudget, std::move(summary)};
}

Json to_json(const std::vector<ReplaceResult>& results) {
  Json list = Json::array();
  for (const auto& r : results) list.push_back(to_json(r));
  return list;
}

Reply replace_in_files_command(CommandContext& ctx, ReplaceArgs a) {
  std::lock_guard lock(replace_lock());
  // Compiled before the previous backups go: a pattern that fails leaves the last replace
  // still undoable.
  // The interface's own summary of a replace, so that the record of a replace cut off reads
  // like the one it stores after an answer.
  std::string summary = a.query.pattern + " \u2192 " + a.replacement;
  auto replacer = Replacer::create(a.query, std::move(a.replacement));
  if (!replacer) return rpc::error_reply(replacer.message());
  auto backups = fresh_backup_folder(ctx.folders, std::move(summary));
  return to_json(apply_replacements(a.files, *replacer, std::move(backups)));
}

Reply undo_replace_in_files_command(CommandContext& ctx, UndoArgs a) {
  std::lock_guard lock(replace_lock());
  auto dir = replace_undo_dir(ctx.folders);
  return to_json(restore_replaced_files(a.entries, dir.value_or(std::filesystem::path())));
}

Reply replace_undo_record_command(CommandContext& ctx) {
  auto text = replace_undo_record(ctx.folders);
  return text ? Json(std::move(*text)) : Json(nullptr);
}

// Without the replace lock: this runs on the main thread, and the page stores a record only
// after the replace or undo it belongs to has answered.
Reply replace_undo_record_set_command(CommandContext& ctx, RecordSetArgs a) {
  if (auto s = replace_undo_record_set(ctx.folders, a.record); !s) return rpc::error_reply(s.message());
  return Json(nullptr);
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  table.add<ReplaceArgs>("replace_in_files", CommandKind::Async,
                         {field("files", &ReplaceArgs::files), field("query", &ReplaceArgs::query),
                          field("replacement", &ReplaceArgs::replacement)},
                         replace_in_files_command);
  table.add<UndoArgs>("undo_replace_in_files", CommandKind::Async, {field("entries", &UndoArgs::entries)},
                      undo_replace_in_files_command);
  table.add("replace_undo_record", CommandKind::Sync, replace_undo_record_command);
  table.add<RecordSetArgs>("replace_undo_record_set", CommandKind::Sync, {field("record", &RecordSetArgs::record)},
                           replace_undo_record_set_command);
}

}  // namespace ombrix::replace
