#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "bigfile/big_doc.h"
#include "bigfile/commands.h"
#include "bigfile/edit.h"
#include "bigfile/lines.h"
#include "bigfile/open.h"
#include "bigfile/save.h"

namespace ombrix::bigfile {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::path_field;
using rpc::Reply;

struct IdArgs {
  std::uint32_t id = 0;
};
struct OpenArgs {
  std::string path;
};
struct LinesArgs {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};
struct ReplaceLineArgs {
  std::uint32_t id = 0;
  std::uint64_t line = 0;
  std::string text;
};
struct DeleteLinesArgs {
  std::uint32_t id = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};
struct InsertLinesArgs {
  std::uint32_t id = 0;
  std::uint64_t at = 0;
  std::string text;
};
struct SaveArgs {
  std::uint32_t id = 0;
  std::optional<std::string> path;
};

Reply info_reply(const BigInfo& info) { return info.to_json(); }
Reply info_reply(Result<BigInfo> info) {
  if (!info) return rpc::ErrorText{info.message()};
  return info->to_json();
}

// Runs an edit on the window's thread. The document's write lock is only waited for
// briefly: a long job (a save, a search) that holds it must not freeze the window.
template <class Fn>
Reply with_edit_lock(CommandContext& ctx, rpc::Id id, Fn&& fn) {
  auto found = get_big_doc(ctx.state, id);
  if (!found) return rpc::ErrorText{found.message()};
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  Reply reply;
  {
    auto guard = try_write_doc(*doc, kMainThreadLockWait);
    if (!guard)
      reply = rpc::ErrorText{busy_text(id)};
    else
      reply = info_reply(fn(*doc));
  }
  release_big_doc(std::move(doc));
  return reply;
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  table.add<OpenArgs>("big_open", CommandKind::Async, {path_field("path", &OpenArgs::path)},
                      [](CommandContext& ctx, OpenArgs a) -> Reply {
                        return info_reply(big_open(ctx.state, ctx.events, a.path));
                      });

  table.add<IdArgs>("big_info", CommandKind::Sync, {field("id", &IdArgs::id)},
                    [](CommandContext& ctx, IdArgs a) -> Reply {
                      auto doc = get_big_doc(ctx.state, a.id);
                      if (!doc) return rpc::ErrorText{doc.message()};
                      // From the summary: never waits for a job that holds the document.
                      Reply reply = info_reply((*doc)->info_snapshot());
                      release_big_doc(std::move(doc).value());
                      return reply;
                    });

  table.add<IdArgs>("big_close", CommandKind::Sync, {field("id", &IdArgs::id)},
                    [](CommandContext& ctx, IdArgs a) -> Reply {
                      // The filter first, then the document; the two table locks are never held together.
                      std::shared_ptr<BigFilter> filter = ctx.state.big_filters.with([&](auto& t) {
                        std::shared_ptr<BigFilter> out;
                        if (auto it = t.find(a.id); it != t.end()) {
                          out = std::move(it->second);
                          t.erase(it);
                        }
                        return out;
                      });
                      filter.reset();
                      std::shared_ptr<BigDoc> doc = ctx.state.big_docs.with([&](auto& t) {
                        std::shared_ptr<BigDoc> out;
                        if (auto it = t.find(a.id); it != t.end()) {
                          out = std::move(it->second);
                          t.erase(it);
                        }
                        return out;
                      });
                      if (doc) {
                        // The teardown stops and joins the indexer: on a thread of its own.
                        try {
                          std::thread([d = std::move(doc)]() mutable { d.reset(); }).detach();
                        } catch (const std::system_error&) {
                          doc.reset();
                        }
                      }
                      return Json(nullptr);
                    });

  table.add<LinesArgs>("big_lines", CommandKind::Async,
                       {field("id", &LinesArgs::id), field("start", &LinesArgs::start),
                        field("count", &LinesArgs::count)},
                       [](CommandContext& ctx, LinesArgs a) -> Reply {
                         auto doc = get_big_doc(ctx.state, a.id);
                         if (!doc) return rpc::ErrorText{doc.message()};
                         auto guard = read_doc(**doc);
                         return rpc::RawJson{read_big_lines(**doc, a.start, a.count).to_json()};
                       });

  table.add<ReplaceLineArgs>("big_replace_line", CommandKind::Sync,
                             {field("id", &ReplaceLineArgs::id), field("line", &ReplaceLineArgs::line),
                              field("text", &ReplaceLineArgs::text)},
                             [](CommandContext& ctx, ReplaceLineArgs a) -> Reply {
                               return with_edit_lock(ctx, a.id,
                                                     [&](BigDoc& d) { return replace_line(d, a.line, a.text); });
                             });

  table.add<DeleteLinesArgs>("big_delete_lines", CommandKind::Sync,
                             {field("id", &DeleteLinesArgs::id), field("from", &DeleteLinesArgs::from),
                              field("to", &DeleteLinesArgs::to)},
                             [](CommandContext& ctx, DeleteLinesArgs a) -> Reply {
                               return with_edit_lock(ctx, a.id,
                                                     [&](BigDoc& d) { return delete_lines(d, a.from, a.to); });
                             });

  table.add<InsertLinesArgs>("big_insert_lines", CommandKind::Sync,
                             {field("id", &InsertLinesArgs::id), field("at", &InsertLinesArgs::at),
                              field("text", &InsertLinesArgs::text)},
                             [](CommandContext& ctx, InsertLinesArgs a) -> Reply {
                               return with_edit_lock(ctx, a.id,
                                                     [&](BigDoc& d) { return insert_lines(d, a.at, a.text); });
                             });

  table.add<IdArgs>("big_undo", CommandKind::Sync, {field("id", &IdArgs::id)},
                    [](CommandContext& ctx, IdArgs a) -> Reply {
                      return with_edit_lock(ctx, a.id, [](BigDoc& d) { return undo_edit(d); });
                    });

  table.add<IdArgs>("big_redo", CommandKind::Sync, {field("id", &IdArgs::id)},
                    [](CommandContext& ctx, IdArgs a) -> Reply {
                      return with_edit_lock(ctx, a.id, [](BigDoc& d) { return redo_edit(d); });
                    });

  table.add<SaveArgs>("big_save", CommandKind::Async, {field("id", &SaveArgs::id), path_field("path", &SaveArgs::path)},
                      [](CommandContext& ctx, SaveArgs a) -> Reply {
                        auto doc = get_big_doc(ctx.state, a.id);
                        if (!doc) return rpc::ErrorText{doc.message()};
                        auto guard = write_doc(**doc);
                        std::optional<std::filesystem::path> path;
                        if (a.path) path = std::filesystem::path(*a.path);
                        if (auto s = save_big_doc(**doc, path); !s) return rpc::ErrorText{s.message()};
                        return info_reply(big_info_of(**doc));
                      });
}

}  // namespace ombrix::bigfile
