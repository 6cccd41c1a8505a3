#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "bigfile/big_doc.h"
#include "bigfile/commands.h"
#include "bigfile/edit.h"
#include "bigfile/filter/filter.h"
#include "bigfile/follow.h"
#include "bigfile/lines.h"
#include "bigfile/open.h"
#include "bigfile/save.h"
#include "bigfile/search/query_args.h"
#include "bigfile/search/replace_all.h"
#include "bigfile/search/search.h"
#include "bigfile/text/json_writer.h"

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
struct SearchArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
};
struct FilterArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
  bool invert = false;
};
struct ReplaceAllArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
  std::string replacement;
};

std::string pack_search_result(const BigSearchResult& r) {
  std::size_t size = 64;
  for (const auto& m : r.matches) size += m.preview.size() + 96;
  std::string out;
  out.reserve(size);
  out += "{\"matches\":[";
  for (std::size_t i = 0; i < r.matches.size(); ++i) {
    const BigMatch& m = r.matches[i];
    if (i) out.push_back(',');
    out += "{\"line\":";
    append_json_uint(out, m.line.value);
    out += ",\"col\":";
    append_json_uint(out, m.col);
    out += ",\"len\":";
    append_json_uint(out, m.len);
    out += ",\"preview\":";
    append_json_string(out, m.preview);
    out += ",\"previewCol\":";
    append_json_uint(out, m.preview_col);
    out.push_back('}');
  }
  out += "],\"total\":";
  append_json_uint(out, r.total);
  out += ",\"truncated\":";
  append_json_bool(out, r.truncated);
  out.push_back('}');
  return out;
}

// Runs fn on the document under its read lock; the job stops when the document is
// cancelled or closed.
template <class Fn>
Reply with_read_job(CommandContext& ctx, rpc::Id id, Fn&& fn) {
  auto found = get_big_doc(ctx.state, id);
  if (!found) return rpc::ErrorText{found.message()};
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  CancelToken token(doc->jobs);
  Reply reply;
  {
    auto guard = read_doc(*doc);
    reply = fn(*doc, token);
  }
  release_big_doc(std::move(doc));
  return reply;
}

// Runs fn on the document under its write lock, as a cancellable job.
template <class Fn>
Reply with_write_job(CommandContext& ctx, rpc::Id id, Fn&& fn) {
  auto found = get_big_doc(ctx.state, id);
  if (!found) return rpc::ErrorText{found.message()};
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  CancelToken token(doc->jobs);
  Reply reply;
  {
    auto guard = write_doc(*doc);
    reply = fn(*doc, token);
  }
  release_big_doc(std::move(doc));
  return reply;
}

Reply big_replace_all(CommandContext& ctx, ReplaceAllArgs a) {
  return with_write_job(ctx, a.id, [&](BigDoc& doc, const CancelToken& token) -> Reply {
    auto r = replace_all(doc, a.query, a.replacement, token);
    if (!r) return rpc::ErrorText{r.message()};
    return Json(r->count);
  });
}

std::string pack_filter_page(const FilterPage& page) {
  std::size_t size = 32;
  for (const auto& [n, text] : page.lines) size += text.size() + 32;
  std::string out;
  out.reserve(size);
  out += "{\"total\":";
  append_json_uint(out, page.total);
  out += ",\"lines\":[";
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('[');
    append_json_uint(out, page.lines[i].first.value);
    out.push_back(',');
    append_json_string(out, page.lines[i].second);
    out.push_back(']');
  }
  out += "]}";
  return out;
}

Json pack_follow_result(const BigFollowResult& r) {
  Json j = Json::object();
  j["appended"] = std::string(appended_name(r.appended));
  j["info"] = r.info.to_json();
  j["filterTotal"] = r.filter_total ? Json(*r.filter_total) : Json(nullptr);
  return j;
}

Reply big_filter_command(CommandContext& ctx, FilterArgs a) {
  return with_read_job(ctx, a.id, [&](const BigDoc& doc, const CancelToken& token) -> Reply {
    auto r = big_filter(ctx.state, doc, a.query, a.invert, token);
    if (!r) return rpc::ErrorText{r.message()};
    return Json(*r);
  });
}

Reply big_filter_lines_command(CommandContext& ctx, LinesArgs a) {
  return with_read_job(ctx, a.id, [&](const BigDoc& doc, const CancelToken&) -> Reply {
    auto r = big_filter_lines(ctx.state, doc, a.start, a.count);
    if (!r) return rpc::ErrorText{r.message()};
    return rpc::RawJson{pack_filter_page(*r)};
  });
}

Reply big_filter_clear_command(CommandContext& ctx, IdArgs a) {
  big_filter_clear(ctx.state, a.id);
  return Json(nullptr);
}

Reply big_follow(CommandContext& ctx, IdArgs a) {
  return with_write_job(ctx, a.id, [&](BigDoc& doc, const CancelToken&) -> Reply {
    auto r = follow_document(ctx.state, doc);
    if (!r) return rpc::ErrorText{r.message()};
    return pack_follow_result(*r);
  });
}

Reply big_search(CommandContext& ctx, SearchArgs a) {
  return with_read_job(ctx, a.id, [&](const BigDoc& doc, const CancelToken& token) -> Reply {
    auto r = search_document(doc, a.query, token);
    if (!r) return rpc::ErrorText{r.message()};
    return rpc::RawJson{pack_search_result(*r)};
  });
}

// Stops the document's running searches, filters and Replace All; they answer "cancelled".
Reply big_cancel(CommandContext& ctx, IdArgs a) {
  auto found = get_big_doc(ctx.state, a.id);
  if (!found) return Json(nullptr);
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  doc->jobs.generation.fetch_add(1);
  release_big_doc(std::move(doc));
  return Json(nullptr);
}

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
    else if (auto s = check_base(*doc); !s)
      reply = rpc::ErrorText{s.message()};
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
                      // A file truncated under the document has lost bytes it needs.
                      auto intact = (*doc)->base_snapshot_check();
                      Reply reply = intact ? info_reply((*doc)->info_snapshot()) : rpc::ErrorText{intact.message()};
                      release_big_doc(std::move(doc).value());
                      return reply;
                    });

  table.add<IdArgs>("big_close", CommandKind::Sync, {field("id", &IdArgs::id)},
                    [](CommandContext& ctx, IdArgs a) -> Reply {
                      // The filter first, then the document; the two table locks are never held together.
                      big_filter_clear(ctx.state, a.id);
                      std::shared_ptr<BigDoc> doc = ctx.state.big_docs.with([&](auto& t) {
                        std::shared_ptr<BigDoc> out;
                        if (auto it = t.find(a.id); it != t.end()) {
                          out = std::move(it->second);
                          t.erase(it);
                        }
                        return out;
                      });
                      if (doc) {
                        doc->jobs.closed.store(true);  // running jobs stop and let go of it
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
                         if (auto s = check_base(**doc); !s) return rpc::ErrorText{s.message()};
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

  table.add<SearchArgs>("big_search", CommandKind::Async,
                        {field("id", &SearchArgs::id), field("query", &SearchArgs::query)}, big_search);
  table.add<ReplaceAllArgs>("big_replace_all", CommandKind::Async,
                            {field("id", &ReplaceAllArgs::id), field("query", &ReplaceAllArgs::query),
                             field("replacement", &ReplaceAllArgs::replacement)},
                            big_replace_all);
  table.add<FilterArgs>("big_filter", CommandKind::Async,
                        {field("id", &FilterArgs::id), field("query", &FilterArgs::query),
                         field("invert", &FilterArgs::invert)},
                        big_filter_command);
  table.add<LinesArgs>("big_filter_lines", CommandKind::Async,
                       {field("id", &LinesArgs::id), field("start", &LinesArgs::start),
                        field("count", &LinesArgs::count)},
                       big_filter_lines_command);
  table.add<IdArgs>("big_filter_clear", CommandKind::Sync, {field("id", &IdArgs::id)}, big_filter_clear_command);
  table.add<IdArgs>("big_follow", CommandKind::Async, {field("id", &IdArgs::id)}, big_follow);
  table.add<IdArgs>("big_cancel", CommandKind::Sync, {field("id", &IdArgs::id)}, big_cancel);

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
