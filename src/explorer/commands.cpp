// Each command decodes its arguments, runs one routine and writes the answer's wire form
// (member order fixed). Listing runs on the pool: a slow or huge folder must not hold up
// the commands behind it.
#include "explorer/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "explorer/file_actions.h"
#include "explorer/list_dir.h"
#include "explorer/paste.h"
#include "explorer/walk_folder.h"
#include "platform/file_clipboard.h"
#include "platform/paths.h"

namespace ombrix::explorer {
namespace {

// `show_hidden` is optional so that a request may leave it out; list() then takes it as false.
struct ListArgs {
  std::string path;
  std::optional<bool> show_hidden;
};
// Without `max`, walk() falls back to kDefaultWalkMax.
struct WalkArgs {
  std::string root;
  std::optional<std::uint64_t> max;
};
struct PathArgs {
  std::string path;
};
struct RenameArgs {
  std::string from;
  std::string to;
};
struct PasteArgs {
  std::vector<std::string> sources;
  std::string dest;
  bool mv = false;
};
// `cut` is stored along with the paths, so that from_clipboard() can tell the page whether a paste
// should move or copy.
struct ClipboardArgs {
  std::vector<std::string> paths;
  bool cut = false;
};

// No value becomes null instead of a missing member, so the rows of a paste answer all have the
// same shape.
Json optional_text(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }
Json optional_path(const std::optional<std::string>& p) { return p ? Json(platform::path_to_wire(*p)) : Json(nullptr); }

// These actions have nothing to return, so success is null and the message of a failure becomes
// the command's error text.
rpc::Reply status_reply(const Status& s) {
  if (!s) return rpc::ErrorText{s.message()};
  return Json(nullptr);
}

// The answer goes out as RawJson and not as a Json tree, which common/json_writer.h describes as
// costing more than such a listing itself. A folder that cannot be listed fails the whole command.
rpc::Reply list(rpc::CommandContext&, ListArgs a) {
  auto listing = list_dir(a.path, a.show_hidden.value_or(false));
  if (!listing) return rpc::ErrorText{listing.message()};
  return rpc::RawJson{dir_listing_json(*listing)};
}

// There is no error answer here: whatever walk_folder() yields is sent as a plain array of paths,
// each converted to its wire form.
rpc::Reply walk(rpc::CommandContext&, WalkArgs a) {
  Json out = Json::array();
  for (const auto& p : walk_folder(a.root, a.max.value_or(kDefaultWalkMax))) out.push_back(platform::path_to_wire(p));
  return out;
}

// Failures are reported per file and not for the command: each result becomes a row with `from`,
// `to` and `error`, where a missing `to` or `error` is null. The page has to read the rows to
// learn whether everything arrived.
rpc::Reply paste(rpc::CommandContext& ctx, PasteArgs a) {
  auto results = paste_files(a.sources, a.dest, a.mv);
  // Cut files are gone from where the list points: a second paste must find nothing.
  if (a.mv) ctx.state.clipboard()->clear();
  Json out = Json::array();
  for (const auto& r : results) {
    Json j = Json::object();
    j["from"] = platform::path_to_wire(r.from);
    j["to"] = optional_path(r.to);
    j["error"] = optional_text(r.error);
    // The members were added in the order the page sees, since Json keeps insertion order.
    out.push_back(std::move(j));
  }
  return out;
}

// The arguments were taken by value, so the path list can be moved to the clipboard without a
// copy.
rpc::Reply to_clipboard(rpc::CommandContext& ctx, ClipboardArgs a) {
  return status_reply(ctx.state.clipboard()->put(platform::ClipboardFiles{std::move(a.paths), a.cut}));
}

// A clipboard that cannot be read answers with its error text, so the page can tell that from a
// list of files.
rpc::Reply from_clipboard(rpc::CommandContext& ctx) {
  auto files = ctx.state.clipboard()->get();
  if (!files) return rpc::ErrorText{files.message()};
  Json j = Json::object();
  j["paths"] = files->paths;
  j["cut"] = files->cut;
  return j;
}

}  // namespace

// Each row ties a command name to its kind, the wire members that fill the argument struct, and
// the handler. The strings are the contract with the page and may differ from the C++ names:
// "showHidden" fills `show_hidden`. Members that carry paths use path_field, the others field, so
// a new path argument needs the former.
void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  using rpc::path_field;
  table.add<ListArgs>("fs_list_dir", CommandKind::Async,
                      {path_field("path", &ListArgs::path), field("showHidden", &ListArgs::show_hidden)}, list);
  table.add<WalkArgs>("fs_walk", CommandKind::Async,
                      {path_field("root", &WalkArgs::root), field("max", &WalkArgs::max)}, walk);
  // The short single-entry actions need no named handler: a lambda passes the decoded path on and
  // status_reply() shapes the result.
  table.add<PathArgs>("fs_create_dir", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) { return status_reply(create_dir(a.path)); });
  table.add<PathArgs>("fs_create_file", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) { return status_reply(create_file(a.path)); });
  table.add<RenameArgs>("fs_rename", CommandKind::Sync,
                        {path_field("from", &RenameArgs::from), path_field("to", &RenameArgs::to)},
                        [](rpc::CommandContext&, RenameArgs a) { return status_reply(rename_entry(a.from, a.to)); });
  // Refuses folders, unlike fs_trash below, which has no such test.
  table.add<PathArgs>("fs_delete", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) { return status_reply(delete_file(a.path)); });
  table.add<PathArgs>("fs_trash", CommandKind::Async, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) { return status_reply(trash_entry(a.path)); });
  // One command both copies and moves; `mv` chooses, and also decides whether paste() clears the
  // clipboard.
  table.add<PasteArgs>("files_paste", CommandKind::Async,
                       {path_field("sources", &PasteArgs::sources), path_field("dest", &PasteArgs::dest),
                        field("mv", &PasteArgs::mv)},
                       paste);
  table.add<ClipboardArgs>("files_to_clipboard", CommandKind::Async,
                           {path_field("paths", &ClipboardArgs::paths), field("cut", &ClipboardArgs::cut)},
                           to_clipboard);
  // Takes no arguments, hence no struct type and no member list.
  table.add("files_from_clipboard", CommandKind::Async, from_clipboard);
}

}  // namespace ombrix::explorer
