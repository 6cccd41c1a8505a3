// The large-file subsystem's commands: one named row per command, each with a named
// handler. Handlers look the document up, take its lock (the commands on the window's
// thread only briefly), call the domain code and pack its records for the page.
#include "bigfile/commands.h"

#include <filesystem>
#include <optional>
#include <string>

#include "bigfile/big_doc.h"
#include "bigfile/edit.h"
#include "bigfile/filter/filter.h"
#include "bigfile/follow.h"
#include "bigfile/lines.h"
#include "bigfile/open.h"
#include "bigfile/save.h"
#include "bigfile/search/matcher.h"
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

// Arguments ---------------------------------------------------------------------------

struct IdArgs {
  std::uint32_t id = 0;
};
struct OpenArgs {
  std::string path;
};
// Shared by two commands that read start differently: for big_lines it is a line number counted
// from 0, for big_filter_lines a position among the lines the filter kept.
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
// Both ends are line numbers counted from 0 and both are deleted: from 2 and to 4 removes three
// lines. delete_lines refuses a range whose to lies before its from.
struct DeleteLinesArgs {
  std::uint32_t id = 0;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};
struct InsertLinesArgs {
  std::uint32_t id = 0;
  // The line the text goes in front of, counted from 0; a value at or past the line total appends
  // at the end.
  std::uint64_t at = 0;
  std::string text;
};
struct SaveArgs {
  std::uint32_t id = 0;
  std::optional<std::string> path;
  std::optional<bool> overwrite;  // the user agreed to save over a file put in the document's place
};
struct SearchArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
};
struct ReplaceAllArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
  std::string replacement;
};
struct FilterArgs {
  std::uint32_t id = 0;
  BigSearchArgs query;
  // Keeps the lines without a match instead of those with one.
  bool invert = false;
};

// Wire packing: the answers' keys in the order the interface reads them -----------------

Json pack_info(const BigInfo& info) {
  // The same object answers the open, info, edit and save commands and sits inside the follow
  // answer, so a key changed here changes for all of them.
  Json j = Json::object();
  j["id"] = info.id;
  j["path"] = info.path;
  j["size"] = info.size;
  j["totalLines"] = info.total_lines;
  j["indexed"] = info.indexed;
  j["dirty"] = info.dirty;
  j["eol"] = info.eol;
  j["encoding"] = info.encoding;
  // Null while no indexing time is known, so that the key is present in each answer.
  j["indexMs"] = info.index_ms ? Json(*info.index_ms) : Json(nullptr);
  j["indexThreads"] = info.index_threads;
  return j;
}

// Lets a handler hand over a domain call's result as it is: a failure turns into error text, a
// success into the packed record.
Reply info_reply(Result<BigInfo> info) {
  if (!info) return rpc::ErrorText{info.message()};
  return pack_info(*info);
}

// Pages of up to 16 MiB are written by hand: a JSON tree per line costs more than the page.
std::string pack_lines(const BigLines& page) {
  // Only a reservation, so a low guess costs a reallocation and nothing else. Two lines of 10
  // bytes and one lossy entry reserve 96 + 6 + 2 * 18 = 138 bytes; the 8 per line cover the
  // quotes, the comma and a few escapes.
  std::size_t size = 96 + page.lossy.size() * 6;
  for (const auto& l : page.lines) size += l.size() + 8;
  std::string out;
  out.reserve(size);
  out += "{\"start\":";
  append_json_uint(out, page.start.value);
  out += ",\"lines\":[";
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    // The comma goes before each element but the first, so an empty page still gives a valid empty
    // array.
    if (i) out.push_back(',');
    append_json_string(out, page.lines[i]);
  }
  out += "],\"totalLines\":";
  append_json_uint(out, page.total_lines);
  out += ",\"indexed\":";
  append_json_bool(out, page.indexed);
  out += ",\"truncated\":";
  append_json_bool(out, page.truncated);
  out += ",\"lossy\":[";
  for (std::size_t i = 0; i < page.lossy.size(); ++i) {
    if (i) out.push_back(',');
    append_json_uint(out, page.lossy[i]);
  }
  out += "]}";
  return out;
}

// Written by hand like the line pages. The keys and punctuation of one match take 51 characters,
// so the 96 reserved leave 45 for its four numbers and the escapes in its preview.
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

// Each line goes out as a pair of number and text, because the kept lines need not follow one
// another: {"total":2,"lines":[[4,"a"],[9,"b"]]}. The total counts the whole filter, not this
// page.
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
  j["info"] = pack_info(r.info);
  // Null keeps "no filter total" apart from a filter that matches 0 lines.
  j["filterTotal"] = r.filter_total ? Json(*r.filter_total) : Json(nullptr);
  return j;
}

// Ways of holding a document ------------------------------------------------------------

// On the window's thread: the write lock is waited for only briefly, since a long job (a
// save, a Replace All) that holds it must not freeze the window.
Reply missing_reply(const std::string& text) { return rpc::ErrorText{text}; }

// The frame of the five edit commands: fn runs only when the document exists, the write lock was
// got in time and the base passed its check. Whatever fn answers, a new BigInfo or an error,
// becomes the reply.
template <class Fn>
Reply with_edit_lock(CommandContext& ctx, rpc::Id id, Fn&& fn) {
  return with_doc(ctx.state, id, missing_reply, [&](BigDoc& doc) -> Reply {
    // The guard is empty when the lock did not come within kMainThreadLockWait; the command then
    // answers that the document is busy and has changed nothing.
    auto guard = try_write_doc(doc, kMainThreadLockWait);
    if (!guard) return rpc::ErrorText{busy_text(id)};
    // Checked after the wait for the lock, not before it, so the answer is still fresh when fn
    // starts to edit.
    if (auto s = check_base(doc); !s) return rpc::ErrorText{s.message()};
    return info_reply(fn(*guard));
  });
}

// A job that stops when the document is cancelled or closed, under the lock that `hold`
// (read_doc or write_doc) takes.
template <class Hold, class Fn>
Reply with_job(CommandContext& ctx, rpc::Id id, Hold&& hold, Fn&& fn) {
  return with_doc(ctx.state, id, missing_reply, [&](BigDoc& doc) -> Reply {
    // The token must be taken before the lock. If it holds generation 3 and a cancel moves the
    // switch to 4 while the job still waits for the lock, the job stops at its first check; a
    // token taken after the wait would start at 4 and miss that request.
    CancelToken token(doc.jobs);
    auto guard = hold(doc);
    // The handlers pack their answer inside fn, so the guard also covers the packing and the
    // records cannot change under it.
    return fn(guard, token);
  });
}

// Handlers ------------------------------------------------------------------------------

Reply big_open_command(CommandContext& ctx, OpenArgs a) { return info_reply(big_open(ctx.state, ctx.events, a.path)); }

// From the summary, so it never waits for a job that holds the document.
Reply big_info_command(CommandContext& ctx, IdArgs a) {
  // Works from the two snapshot calls and takes no guard. A base that fails its check is answered
  // with the error, not with the last known summary.
  return with_doc(ctx.state, a.id, missing_reply, [](BigDoc& doc) -> Reply {
    auto intact = doc.base_snapshot_check();
    return intact ? Reply(pack_info(doc.info_snapshot())) : Reply(rpc::ErrorText{intact.message()});
  });
}

// Does not look the document up here, so this handler makes no missing-document error of its own
// and answers null.
Reply big_close_command(CommandContext& ctx, IdArgs a) {
  close_big_doc(ctx.state, a.id);
  return Json(nullptr);
}

// The token is not used: a cancel request stops searches and filters but not the reading of a
// page.
Reply big_lines_command(CommandContext& ctx, LinesArgs a) {
  return with_job(ctx, a.id, read_doc, [&](const DocRead& guard, const CancelToken&) -> Reply {
    if (auto s = check_base(guard.doc()); !s) return rpc::ErrorText{s.message()};
    // The text is JSON already; RawJson marks it as such, so that it is not packed a second time
    // as a string.
    return rpc::RawJson{pack_lines(read_big_lines(guard, LineNo(a.start), a.count))};
  });
}

Reply big_replace_line_command(CommandContext& ctx, ReplaceLineArgs a) {
  // Capturing the arguments by reference holds because with_edit_lock calls the function before it
  // returns.
  return with_edit_lock(ctx, a.id, [&](DocWrite& g) { return replace_line(g, LineNo(a.line), a.text); });
}

Reply big_delete_lines_command(CommandContext& ctx, DeleteLinesArgs a) {
  return with_edit_lock(ctx, a.id, [&](DocWrite& g) { return delete_lines(g, LineNo(a.from), LineNo(a.to)); });
}

Reply big_insert_lines_command(CommandContext& ctx, InsertLinesArgs a) {
  return with_edit_lock(ctx, a.id, [&](DocWrite& g) { return insert_lines(g, LineNo(a.at), a.text); });
}

Reply big_undo_command(CommandContext& ctx, IdArgs a) {
  // undo_edit cannot fail, so the written return type wraps its BigInfo in the Result that
  // info_reply expects. With nothing to undo the page gets the unchanged info, not an error.
  return with_edit_lock(ctx, a.id, [](DocWrite& g) -> Result<BigInfo> { return undo_edit(g); });
}

Reply big_redo_command(CommandContext& ctx, IdArgs a) {
  return with_edit_lock(ctx, a.id, [](DocWrite& g) -> Result<BigInfo> { return redo_edit(g); });
}

// Holds the write lock for the whole save, so edit commands that come meanwhile answer that the
// document is busy. The token is ignored, so a cancel does not stop a save.
Reply big_save_command(CommandContext& ctx, SaveArgs a) {
  return with_job(ctx, a.id, write_doc, [&](DocWrite& guard, const CancelToken&) -> Reply {
    std::optional<std::filesystem::path> path;
    if (a.path) path = std::filesystem::path(*a.path);
    // A missing overwrite counts as false: saving over a file put in the document's place needs an
    // explicit yes.
    if (auto s = save_big_doc(guard, path, SaveOptions{a.overwrite.value_or(false)}); !s)
      return rpc::ErrorText{s.message()};
    // Read after the save and still under the guard, so it describes the document as saved, before
    // another edit can change it.
    return pack_info(big_info_of(guard.doc()));
  });
}

Reply big_search_command(CommandContext& ctx, SearchArgs a) {
  return with_job(ctx, a.id, read_doc, [&](const DocRead& guard, const CancelToken& token) -> Reply {
    // A cancelled search comes back through the same error path as a bad pattern, told apart only
    // by its text.
    auto r = search_document(guard, a.query, token);
    if (!r) return rpc::ErrorText{r.message()};
    return rpc::RawJson{pack_search_result(*r)};
  });
}

Reply big_replace_all_command(CommandContext& ctx, ReplaceAllArgs a) {
  return with_job(ctx, a.id, write_doc, [&](DocWrite& guard, const CancelToken& token) -> Reply {
    // Asked before any replacing starts. The pattern is matched against bytes that are not the
    // UTF-8 they are shown as, so a match could fall inside a character and damage it.
    if (const auto& misread = guard.doc().misread_encoding) return rpc::ErrorText{misread_replace_all_text(*misread)};
    auto r = replace_all(guard, a.query, a.replacement, token);
    if (!r) return rpc::ErrorText{r.message()};
    // Only the count is answered, not a BigInfo; a caller that needs the new size or line total
    // has to ask for it.
    return Json(r->count);
  });
}

// Answers just how many lines were kept. The set itself stays in the application state under the
// document's id, where big_filter_lines reads it.
Reply big_filter_command(CommandContext& ctx, FilterArgs a) {
  return with_job(ctx, a.id, read_doc, [&](const DocRead& guard, const CancelToken& token) -> Reply {
    auto r = big_filter(ctx.state, guard, a.query, a.invert, token);
    if (!r) return rpc::ErrorText{r.message()};
    return Json(*r);
  });
}

Reply big_filter_lines_command(CommandContext& ctx, LinesArgs a) {
  return with_job(ctx, a.id, read_doc, [&](const DocRead& guard, const CancelToken&) -> Reply {
    auto r = big_filter_lines(ctx.state, guard, a.start, a.count);
    if (!r) return rpc::ErrorText{r.message()};
    return rpc::RawJson{pack_filter_page(*r)};
  });
}

// Needs no document lock: a page being read at the same time holds its own shared pointer to the
// filter.
Reply big_filter_clear_command(CommandContext& ctx, IdArgs a) {
  big_filter_clear(ctx.state, a.id);
  return Json(nullptr);
}

// Takes the write lock although it edits no text, since a kept filter is extended in place and its
// readers count on the read lock to keep it still.
Reply big_follow_command(CommandContext& ctx, IdArgs a) {
  return with_job(ctx, a.id, write_doc, [&](DocWrite& guard, const CancelToken&) -> Reply {
    auto r = follow_document(ctx.state, guard);
    if (!r) return rpc::ErrorText{r.message()};
    return pack_follow_result(*r);
  });
}

// Stops the document's running searches, filters and Replace All; they answer "cancelled".
Reply big_cancel_command(CommandContext& ctx, IdArgs a) {
  // Takes no document lock here. Waiting for one would mean waiting for the very job that is to be
  // stopped.
  cancel_big_doc_jobs(ctx.state, a.id);
  return Json(nullptr);
}

const auto kId = field("id", &IdArgs::id);
// A page of lines of the document (big_lines) or of its filter (big_filter_lines).
const std::vector<rpc::Field<LinesArgs>> kLinesFields = {field("id", &LinesArgs::id), field("start", &LinesArgs::start),
                                                         field("count", &LinesArgs::count)};

}  // namespace

// The kind has to fit the way a handler locks. Those built on with_job wait for their lock with no
// limit and then may run long, so they are Async; the Sync ones either use with_edit_lock with its
// short wait or take no document lock here. A with_job handler registered as Sync could freeze the
// window.
void register_commands(rpc::CommandTable& table) {
  table.add<OpenArgs>("big_open", CommandKind::Async, {path_field("path", &OpenArgs::path)}, big_open_command);
  table.add<IdArgs>("big_info", CommandKind::Sync, {kId}, big_info_command);
  table.add<IdArgs>("big_close", CommandKind::Sync, {kId}, big_close_command);
  table.add<LinesArgs>("big_lines", CommandKind::Async, kLinesFields, big_lines_command);
  table.add<ReplaceLineArgs>("big_replace_line", CommandKind::Sync,
                             {field("id", &ReplaceLineArgs::id), field("line", &ReplaceLineArgs::line),
                              field("text", &ReplaceLineArgs::text)},
                             big_replace_line_command);
  table.add<DeleteLinesArgs>("big_delete_lines", CommandKind::Sync,
                             {field("id", &DeleteLinesArgs::id), field("from", &DeleteLinesArgs::from),
                              field("to", &DeleteLinesArgs::to)},
                             big_delete_lines_command);
  table.add<InsertLinesArgs>("big_insert_lines", CommandKind::Sync,
                             {field("id", &InsertLinesArgs::id), field("at", &InsertLinesArgs::at),
                              field("text", &InsertLinesArgs::text)},
                             big_insert_lines_command);
  table.add<IdArgs>("big_undo", CommandKind::Sync, {kId}, big_undo_command);
  table.add<IdArgs>("big_redo", CommandKind::Sync, {kId}, big_redo_command);
  table.add<SaveArgs>("big_save", CommandKind::Async, {field("id", &SaveArgs::id), path_field("path", &SaveArgs::path),
                       field("overwrite", &SaveArgs::overwrite)},
                      big_save_command);
  table.add<SearchArgs>("big_search", CommandKind::Async,
                        {field("id", &SearchArgs::id), field("query", &SearchArgs::query)}, big_search_command);
  table.add<ReplaceAllArgs>("big_replace_all", CommandKind::Async,
                            {field("id", &ReplaceAllArgs::id), field("query", &ReplaceAllArgs::query),
                             field("replacement", &ReplaceAllArgs::replacement)},
                            big_replace_all_command);
  table.add<FilterArgs>("big_filter", CommandKind::Async,
                        {field("id", &FilterArgs::id), field("query", &FilterArgs::query),
                         field("invert", &FilterArgs::invert)},
                        big_filter_command);
  table.add<LinesArgs>("big_filter_lines", CommandKind::Async, kLinesFields, big_filter_lines_command);
  table.add<IdArgs>("big_filter_clear", CommandKind::Sync, {kId}, big_filter_clear_command);
  table.add<IdArgs>("big_follow", CommandKind::Async, {kId}, big_follow_command);
  table.add<IdArgs>("big_cancel", CommandKind::Sync, {kId}, big_cancel_command);
}

}  // namespace ombrix::bigfile
