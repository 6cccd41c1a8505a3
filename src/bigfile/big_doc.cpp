/*
 * Answers size, text, line and dirty questions from a list of pieces that point into the base file
 * or the add buffer. Functions that take a document rely on the lock its caller holds, while the
 * two snapshot methods copy a summary under a small mutex and so need not wait for a long job.
 * That summary is refreshed by the constructor and at each release of the write lock. Closing
 * first takes the document out of its table; the last reference then joins the indexer before the
 * members are freed.
 */
#include "bigfile/big_doc.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "bigfile/filter/filter.h"
#include "bigfile/index/base_scan.h"
#include "bigfile/text/codec.h"
#include "common/detached.h"
#include "text/utf8.h"

namespace ombrix::bigfile {

std::string_view eol_bytes(Eol eol) {
  switch (eol) {
    case Eol::CrLf: return "\r\n";
    case Eol::Cr: return "\r";
    case Eol::Lf: break;
  }
  return "\n";
}

std::string_view eol_name(Eol eol) {
  switch (eol) {
    case Eol::CrLf: return "CRLF";
    case Eol::Cr: return "CR";
    case Eol::Lf: break;
  }
  return "LF";
}

// Members are initialized in the order the class declares them: encoding is set before kind reads
// it, and path copies path_ before base_path moves from it. Reordering those fields would break
// this.
BigDoc::BigDoc(rpc::Id id_, std::filesystem::path path_, BaseRef map_, std::string encoding_, Eol eol_,
               rpc::EventSink* events_, IndexHooks hooks_)
    : id(id_),
      encoding(std::move(encoding_)),
      eol(eol_),
      newline_byte(eol_ == Eol::Cr ? 0x0D : 0x0A),
      kind(text_kind_for(encoding)),
      path(path_),
      base_path(std::move(path_)),
      map(std::move(map_)),
      events(events_),
      hooks(std::move(hooks_)) {
  base_len = map ? map->length() : 0;
  // The whole base is one piece. Its newlines count stays 0 because an unedited document takes its
  // line breaks from the index instead.
  pieces = {Piece{0, base_len, 0, true}};
  line_index = new_line_index(kind, newline_byte);
  stop_flag = std::make_shared<std::atomic<bool>>(false);
  publish_summary();
}

BigDoc::~BigDoc() {
  // Joined first, while the members below still exist.
  stop_indexer(*this);
  map.reset();
  add_buffer = std::string();
  pieces.clear();
  undo.clear();
  redo.clear();
  line_index.reset();
  if (working_copy) discard_working_copy(*working_copy);  // after the base was released
}

void BigDoc::publish_summary() {
  Summary s;
  s.path = text::to_valid_utf8(path.native());
  s.size = doc_size(*this);
  s.unedited = is_unedited(*this);
  s.piece_newlines = 0;
  for (const auto& p : pieces) s.piece_newlines += p.newlines;
  s.dirty = is_dirty(*this);
  s.line_index = line_index;
  s.map = map;
  for (const auto& p : pieces) s.reads_base |= p.original && p.len > 0;
  // The summary is built before the mutex is taken, so readers wait only for the move and not for
  // the walk over the pieces.
  std::lock_guard<std::mutex> g(summary_mutex_);
  summary_ = std::move(s);
}

namespace {

BigInfo info_from(const BigDoc& doc, const std::string& path, std::uint64_t size, bool unedited,
                  std::uint64_t piece_newlines, bool dirty, const LineIndex* index) {
  BigInfo info;
  info.id = doc.id;
  info.path = path;
  info.size = size;
  std::uint64_t breaks = piece_newlines;
  if (index) {
    auto s = index->summary();
    // The pieces carry no count for an unedited base, so the index supplies it. The total may
    // still be partial while indexed is false.
    if (unedited) breaks = s.newlines;
    info.indexed = s.complete;
    info.index_ms = s.index_ms;
    info.index_threads = s.threads;
  }
  // Text without a break is still one line, so 2 breaks give 3 lines.
  info.total_lines = breaks + 1;
  info.dirty = dirty;
  info.eol = std::string(eol_name(doc.eol));
  info.encoding = doc.encoding;
  return info;
}

}  // namespace

BigInfo BigDoc::info_snapshot() const {
  Summary s;
  {
    std::lock_guard<std::mutex> g(summary_mutex_);
    s = summary_;
  }
  // Works on the copy after the mutex is released; its shared pointer keeps the index alive even
  // if the document gets a new one.
  return info_from(*this, s.path, s.size, s.unedited, s.piece_newlines, s.dirty, s.line_index.get());
}

Status BigDoc::base_snapshot_check() const {
  bool reads_base;
  BaseRef base;
  {
    std::lock_guard<std::mutex> g(summary_mutex_);
    reads_base = summary_.reads_base;
    base = summary_.map;
  }
  // shrank() asks the system for the file size, so it runs outside the mutex on a reference of its
  // own. A document whose text lies wholly in the add buffer passes even without a base.
  if (reads_base && (!base || base->shrank())) return make_error(lost_file_text(id));
  return {};
}

BigInfo big_info_of(const BigDoc& doc) {
  std::uint64_t piece_newlines = 0;
  for (const auto& p : doc.pieces) piece_newlines += p.newlines;
  return info_from(doc, text::to_valid_utf8(doc.path.native()), doc_size(doc), is_unedited(doc), piece_newlines,
                   is_dirty(doc), doc.line_index.get());
}

std::optional<DocRead> try_read_doc(const BigDoc& doc, std::chrono::milliseconds wait) {
  if (!doc.lock_.try_lock_shared_for(wait)) return std::nullopt;
  // The lock is already held here. Adopt builds a guard that only releases it, as the ordinary
  // constructor would lock a second time.
  return DocRead(doc, DocRead::Adopt{});
}

std::optional<DocWrite> try_write_doc(BigDoc& doc, std::chrono::milliseconds wait) {
  if (!doc.lock_.try_lock_for(wait)) return std::nullopt;
  return DocWrite(doc, DocWrite::Adopt{});
}

std::string busy_text(rpc::Id id) {
  return "large document " + std::to_string(id) + " is busy; try again when the current operation finishes";
}

std::string lost_file_text(rpc::Id id) {
  return "large document " + std::to_string(id) + " lost its file; reopen it";
}

std::string not_open_text(rpc::Id id) { return "large document " + std::to_string(id) + " is not open"; }

Result<std::shared_ptr<BigDoc>> get_big_doc(rpc::AppState& state, rpc::Id id) {
  auto doc = state.big_docs.with([&](auto& table) -> std::shared_ptr<BigDoc> {
    auto it = table.find(id);
    // The reference is copied under the table's lock, so a close running at the same time cannot
    // destroy the document before the caller holds it.
    return it == table.end() ? nullptr : it->second;
  });
  if (!doc) return make_error(not_open_text(id));
  return doc;
}

void release_big_doc(std::shared_ptr<BigDoc>&& doc) {
  if (!doc) return;
  // Only this reference is left when the registry no longer holds the document; its
  // teardown waits for the indexer, which must not happen on the window's thread.
  // Without a thread to be had, the teardown happens here, as the work is dropped unrun.
  if (doc.use_count() == 1 && common::start_detached([d = std::move(doc)]() mutable { d.reset(); })) return;
  // With other holders this only drops one reference, and the last of them runs the teardown. If
  // the thread could not start, doc is already empty, because the capture moved it out.
  doc.reset();
}

void close_big_doc(rpc::AppState& state, rpc::Id id) {
  big_filter_clear(state, id);
  std::shared_ptr<BigDoc> doc = state.big_docs.with([&](auto& table) {
    std::shared_ptr<BigDoc> out;
    if (auto it = table.find(id); it != table.end()) {
      // Moved out rather than destroyed by the erase: the teardown joins the indexer, which must
      // not happen under the table's lock.
      out = std::move(it->second);
      table.erase(it);
    }
    return out;
  });
  if (!doc) return;
  // Set before the reference is dropped, since running jobs may hold references of their own that
  // keep the document alive.
  doc->jobs.closed.store(true);
  release_big_doc(std::move(doc));
}

void cancel_big_doc_jobs(rpc::AppState& state, rpc::Id id) {
  auto found = get_big_doc(state, id);
  if (!found) return;
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  doc->jobs.generation.fetch_add(1);
  release_big_doc(std::move(doc));
}

std::uint64_t doc_size(const BigDoc& doc) {
  std::uint64_t size = 0;
  for (const auto& p : doc.pieces) size += p.len;
  return size;
}

// Judged by the pieces, not by the undo history. An empty base counts as unedited too, as one
// original piece of length 0.
bool is_unedited(const BigDoc& doc) {
  return doc.pieces.size() == 1 && doc.pieces[0].original && doc.pieces[0].start == 0 &&
         doc.pieces[0].len == doc.base_len;
}

// Compares undo depths, not text. Saved at depth 3, one edit makes it 4 and dirty, and undoing
// that edit makes it clean again. When saved_reachable is false, equal depths prove nothing and
// the document stays dirty.
bool is_dirty(const BigDoc& doc) { return !doc.saved_reachable || doc.undo.size() != doc.saved_depth; }

std::uint64_t line_break_count(const BigDoc& doc) {
  if (is_unedited(doc)) return doc.line_index->read([](const LineIndexData& d) { return d.newlines; });
  std::uint64_t n = 0;
  for (const auto& p : doc.pieces) n += p.newlines;
  return n;
}

std::size_t read_piece(const BigDoc& doc, const Piece& piece, std::uint64_t offset, void* dst, std::size_t n) {
  if (offset >= piece.len) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, piece.len - offset));
  std::uint64_t end = piece.start + piece.len;
  if (end < piece.start) return 0;  // overflows: outside every source
  if (piece.original) {
    // Checks against the length recorded at open. A file truncated since then passes here and
    // shows up as a short read.
    if (!doc.map || end > doc.map->length()) return 0;
    return doc.map->read(piece.start + offset, dst, n);
  }
  // The whole piece must lie inside the buffer, even when only part of it is wanted.
  if (end > doc.add_buffer.size()) return 0;
  std::memcpy(dst, doc.add_buffer.data() + piece.start + offset, n);
  return n;
}

// Walks the pieces and copies the part of each that overlaps the range. With pieces of 10 and 5
// bytes, offset 8 and n 4, the first gives its last 2 bytes and the second its first 2.
std::size_t read_text(const BigDoc& doc, std::uint64_t offset, void* dst, std::size_t n) {
  auto* out = static_cast<char*>(dst);
  std::size_t done = 0;
  std::uint64_t piece_start = 0;
  for (const auto& p : doc.pieces) {
    if (done == n) break;
    std::uint64_t piece_end = piece_start + p.len;
    std::uint64_t at = offset + done;
    // The position is never before piece_start, because earlier pieces were either skipped whole
    // or read to their end. Empty pieces fail this test and are passed over.
    if (at < piece_end) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, piece_end - at));
      std::size_t got = read_piece(doc, p, at - piece_start, out + done, want);
      done += got;
      if (got < want) break;  // bytes missing: the rest would not follow on
    }
    piece_start = piece_end;
  }
  return done;
}

std::optional<std::uint64_t> line_of_offset(const BigDoc& doc, ByteOffset at) {
  const std::uint64_t offset = at.value;
  if (doc.pieces.empty() || (doc.pieces.size() == 1 && !doc.pieces[0].original && doc.pieces[0].len == 0))
    return 1;
  if (!is_unedited(doc)) return std::nullopt;
  std::uint64_t len = doc.pieces[0].len;
  // An offset past the end counts as the end. Without a base of sufficient length the limit is 0,
  // so the count below is skipped and the map is not dereferenced.
  std::uint64_t limit = doc.map && doc.map->length() >= len ? std::min(offset, len) : 0;
  auto [k, c] = doc.line_index->checkpoint_before(offset);
  std::uint64_t n = limit > c ? count_base_breaks(*doc.map, doc.kind, doc.newline_byte, c, limit) : 0;
  // Checkpoint k at offset c stands for k strides of breaks, so only the bytes from c to the limit
  // are scanned. With k = 2 and 5 breaks found there, the line is two strides plus 6.
  return k * LINE_CHECKPOINT_STRIDE + n + 1;
}

Status check_base(const BigDoc& doc) {
  bool reads_base = false;
  for (const auto& p : doc.pieces) reads_base |= p.original && p.len > 0;
  // Text held wholly in the add buffer does not depend on the base, so losing that file is no
  // error.
  if (!reads_base) return {};
  if (!doc.map || doc.map->shrank()) return make_error(lost_file_text(doc.id));
  return {};
}

void stop_indexer(BigDoc& doc) {
  // The flag is raised before the join, so the wait is for an indexer already told to stop.
  // Resetting the thread afterwards lets this be called again, as the destructor may do.
  if (doc.stop_flag) doc.stop_flag->store(true);
  if (doc.indexer) {
    if (doc.indexer->joinable()) {
      if (doc.indexer->get_id() == std::this_thread::get_id())
        doc.indexer->detach();  // cannot happen: the indexer never holds a document
      else
        doc.indexer->join();
    }
    doc.indexer.reset();
  }
}

}  // namespace ombrix::bigfile
