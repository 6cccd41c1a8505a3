// Handlers of the Replace in Files commands.
#include "replace/commands.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "replace/apply.h"
#include "replace/replace_lock.h"
#include "replace/replacer.h"
#include "replace/undo.h"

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

std::optional<std::filesystem::path> undo_folder(const platform::Folders& folders) {
  if (folders.local.empty()) return std::nullopt;
  return folders.replace_undo();
}

// Empties the replace-undo folder and makes it again; none when it cannot be made, and the
// replace then runs without backups.
std::optional<BackupFolder> fresh_backup_folder(const platform::Folders& folders) {
  auto dir = undo_folder(folders);
  if (!dir) return std::nullopt;
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error || !std::filesystem::is_directory(*dir, ignored)) return std::nullopt;
  return BackupFolder{*dir};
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
  auto replacer = Replacer::create(a.query, std::move(a.replacement));
  if (!replacer) return rpc::error_reply(replacer.message());
  auto backups = fresh_backup_folder(ctx.folders);
  return to_json(apply_replacements(a.files, *replacer, std::move(backups)));
}

Reply undo_replace_in_files_command(CommandContext& ctx, UndoArgs a) {
  std::lock_guard lock(replace_lock());
  auto dir = undo_folder(ctx.folders);
  return to_json(restore_replaced_files(a.entries, dir.value_or(std::filesystem::path())));
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  table.add<ReplaceArgs>("replace_in_files", CommandKind::Async,
                         {field("files", &ReplaceArgs::files), field("query", &ReplaceArgs::query),
                          field("replacement", &ReplaceArgs::replacement)},
                         replace_in_files_command);
  table.add<UndoArgs>("undo_replace_in_files", CommandKind::Async, {field("entries", &UndoArgs::entries)},
                      undo_replace_in_files_command);
}

}  // namespace ombrix::replace
