// One open large document: the base file read through positional reads, a piece table
// over it and an append-only add buffer, the undo history, and the sparse line index that
// a background indexer builds.
//
// Public reading API (for every module that reads a large document, JSON tools included):
// look the document up with `get_big_doc`, hold `read_doc(doc)` for the whole read, and
// use `doc_size`, `read_text`, `is_unedited`, `line_of_offset` and the fields `path`,
// `base_len` and `encoding`. Writers hold `write_doc(doc)`, which also refreshes the
// summary that `big_info` answers without touching the document's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bigfile/base_file.h"
#include "bigfile/cancel.h"
#include "bigfile/index/line_index.h"
#include "bigfile/rw_lock.h"
#include "bigfile/units.h"
#include "bigfile/working_copy.h"
#include "common/json.h"
#include "common/result.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::bigfile {

struct Piece {
  std::uint64_t start = 0;     // offset in the base file or in the add buffer
  std::uint64_t len = 0;
  std::uint64_t newlines = 0;  // line breaks inside the piece
  bool original = true;        // bytes from the base file, else from the add buffer
  bool operator==(const Piece&) const = default;
};
using PieceList = std::vector<Piece>;

inline constexpr std::size_t UNDO_LIMIT = 200;

enum class Eol : std::uint8_t { CrLf, Lf, Cr };
std::string_view eol_bytes(Eol eol);  // "\r\n", "\n", "\r"
std::string_view eol_name(Eol eol);   // "CRLF", "LF", "CR"

// The fingerprint of the base that follow mode compares.
struct FollowMark {
  std::string head;
  std::uint64_t len = 0;
  std::string tail;
};


struct BigInfo {
  rpc::Id id = 0;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t total_lines = 1;
  bool indexed = false;
  bool dirty = false;
  std::string eol;
  std::string encoding;
  std::optional<double> index_ms;
  std::uint32_t index_threads = 0;

};

// Seams of an indexer run (tests hold a run in place with them).
struct IndexHooks {
  std::function<void(std::uint64_t chunk)> before_chunk;  // with the chunk a worker has taken
};

class DocRead;
class DocWrite;

class BigDoc {
 public:
  BigDoc(rpc::Id id, std::filesystem::path path, BaseRef map, std::string encoding, Eol eol,
         rpc::EventSink* events, IndexHooks hooks = {});
  // The teardown: stops and joins the indexer, releases the base, deletes a working copy
  // that is not kept.
  ~BigDoc();
  BigDoc(const BigDoc&) = delete;
  BigDoc& operator=(const BigDoc&) = delete;

  const rpc::Id id;
  const std::string encoding;  // "UTF-8", "UTF-16LE" or "UTF-16BE"; never changes
  const Eol eol;
  const std::uint8_t newline_byte;  // 0x0D for CR-only documents, else 0x0A
  const TextKind kind;

  // Guarded by the document's lock.
  std::filesystem::path path;       // the document's own file
  std::filesystem::path base_path;  // the file read as the base
  BaseRef map;                      // the base; absent only when a document lost its file
  std::uint64_t base_len = 0;
  PieceList pieces;
  std::string add_buffer;
  std::deque<PieceList> undo;
  std::deque<PieceList> redo;
  bool saved_reachable = true;
  std::uint64_t saved_depth = 0;
  std::shared_ptr<LineIndex> line_index;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::optional<std::thread> indexer;
  std::optional<FollowMark> follow_mark;
  std::optional<WorkingCopy> working_copy;
  // The file at `path` as the document last opened or saved it (device, inode): a save in
  // place that finds another file there asks before overwriting it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> own_file;
  // Set at open for a file read as UTF-8 whose bytes are in another encoding (the name the
  // detector gives, "Shift_JIS"): its lines are shown with U+FFFD where bytes do not decode,
  // so edits that would rewrite such bytes or write non-ASCII text in the wrong encoding
  // are refused (see edit.h).
  std::optional<std::string> misread_encoding;

  // Cancel requests and the close of the document, watched by running jobs.
  JobSwitches jobs;

  rpc::EventSink* const events;  // lives for the whole run
  const IndexHooks hooks;

  // The summary as of the last release of the write lock (for `big_info`).
  BigInfo info_snapshot() const;
  // check_base without the document's lock, from the same summary.
  Status base_snapshot_check() const;

 private:
  friend class DocRead;
  friend class DocWrite;
  friend std::optional<DocRead> try_read_doc(const BigDoc&, std::chrono::milliseconds);
  friend std::optional<DocWrite> try_write_doc(BigDoc&, std::chrono::milliseconds);

  struct Summary {
    std::string path;
    std::uint64_t size = 0;
    bool unedited = true;
    std::uint64_t piece_newlines = 0;
    bool dirty = false;
    bool reads_base = false;
    std::shared_ptr<LineIndex> line_index;
    BaseRef map;
  };
  void publish_summary();

  mutable RwLock lock_;
  mutable std::mutex summary_mutex_;
  Summary summary_;
};

// Proof that the document's lock is held: functions that need the document locked take a
// guard. A read guard lets them read; a write guard (also a guard) lets them change it.
class DocGuard {
 public:
  const BigDoc& doc() const { return *doc_; }

 protected:
  explicit DocGuard(const BigDoc* doc) : doc_(doc) {}
  const BigDoc* doc_;
};

// The document's read lock, held for as long as the guard lives.
class DocRead : public DocGuard {
 public:
  explicit DocRead(const BigDoc& doc) : DocGuard(&doc) { doc.lock_.lock_shared(); }
  DocRead(DocRead&& o) noexcept : DocGuard(std::exchange(o.doc_, nullptr)) {}
  DocRead& operator=(DocRead&&) = delete;
  ~DocRead() {
    if (doc_) doc_->lock_.unlock_shared();
  }

 private:
  struct Adopt {};
  DocRead(const BigDoc& doc, Adopt) : DocGuard(&doc) {}
  friend std::optional<DocRead> try_read_doc(const BigDoc&, std::chrono::milliseconds);
};

// The document's write lock; its release refreshes the summary that `big_info` answers.
class DocWrite : public DocGuard {
 public:
  explicit DocWrite(BigDoc& doc) : DocGuard(&doc) { doc.lock_.lock(); }
  DocWrite(DocWrite&& o) noexcept : DocGuard(std::exchange(o.doc_, nullptr)) {}
  DocWrite& operator=(DocWrite&&) = delete;
  ~DocWrite() {
    if (doc_) {
      mutable_doc().publish_summary();
      doc_->lock_.unlock();
    }
  }
  using DocGuard::doc;
  BigDoc& doc() { return mutable_doc(); }
  // Refreshes the summary now, while the lock is still held (a caller that must know the
  // summary has let go of something it held).
  void publish() { mutable_doc().publish_summary(); }

 private:
  struct Adopt {};
  DocWrite(BigDoc& doc, Adopt) : DocGuard(&doc) {}
  BigDoc& mutable_doc() { return const_cast<BigDoc&>(*doc_); }  // constructed from a non-const document
  friend std::optional<DocWrite> try_write_doc(BigDoc&, std::chrono::milliseconds);
};

inline DocRead read_doc(const BigDoc& doc) { return DocRead(doc); }
inline DocWrite write_doc(BigDoc& doc) { return DocWrite(doc); }
std::optional<DocRead> try_read_doc(const BigDoc& doc, std::chrono::milliseconds wait);
std::optional<DocWrite> try_write_doc(BigDoc& doc, std::chrono::milliseconds wait);

// How long a command on the window's thread waits for a document that a long job holds.
inline constexpr std::chrono::milliseconds kMainThreadLockWait{100};
std::string busy_text(rpc::Id id);  // "large document {id} is busy; ..."
std::string lost_file_text(rpc::Id id);

// Registry.
std::string not_open_text(rpc::Id id);  // "large document {id} is not open"
Result<std::shared_ptr<BigDoc>> get_big_doc(rpc::AppState& state, rpc::Id id);
// Drops a reference. The last one runs the teardown, which joins the indexer; on the
// window's thread that is handed to a thread of its own.
void release_big_doc(std::shared_ptr<BigDoc>&& doc);
// `big_close`: the filter and then the document leave their tables (the two table locks are
// never held together), running jobs on it stop, and the teardown runs on a thread of its
// own or on the last job's. An unknown id is no error.
void close_big_doc(rpc::AppState& state, rpc::Id id);
// `big_cancel`: the document's running jobs stop and answer "cancelled".
void cancel_big_doc_jobs(rpc::AppState& state, rpc::Id id);

// Runs fn(doc) on document `id`, looked up for the call and released after it (the last
// reference runs the teardown, off the window's thread); an unknown id answers
// missing(not_open_text). The one home of the lookup for every command on a document.
template <class Missing, class Fn>
auto with_doc(rpc::AppState& state, rpc::Id id, Missing&& missing, Fn&& fn) -> decltype(fn(std::declval<BigDoc&>())) {
  auto found = get_big_doc(state, id);
  if (!found) return missing(found.message());
  std::shared_ptr<BigDoc> doc = std::move(found).value();
  auto result = fn(*doc);
  release_big_doc(std::move(doc));
  return result;
}

// The same with the document's read lock held for the whole of fn(guard).
template <class Missing, class Fn>
auto with_read_doc(rpc::AppState& state, rpc::Id id, Missing&& missing, Fn&& fn)
    -> decltype(fn(std::declval<const DocRead&>())) {
  return with_doc(state, id, std::forward<Missing>(missing), [&](BigDoc& doc) {
    auto guard = read_doc(doc);
    return fn(static_cast<const DocRead&>(guard));
  });
}

// Derived facts; the caller holds the document's read or write lock.
std::uint64_t doc_size(const BigDoc& doc);
bool is_unedited(const BigDoc& doc);
bool is_dirty(const BigDoc& doc);
std::uint64_t line_break_count(const BigDoc& doc);  // the index's when unedited
BigInfo big_info_of(const BigDoc& doc);

// Bytes of one piece, [offset, offset + n) inside it; answers the bytes copied (fewer where
// the source ends or the base file shrank).
std::size_t read_piece(const BigDoc& doc, const Piece& piece, std::uint64_t offset, void* dst, std::size_t n);
// Bytes [offset, offset + n) of the document's current text through the piece table;
// answers the bytes copied, fewer at the end of the text or where the base file shrank.
std::size_t read_text(const BigDoc& doc, std::uint64_t offset, void* dst, std::size_t n);

// The 1-based line of the byte at `offset`, or none when the document is edited.
std::optional<std::uint64_t> line_of_offset(const BigDoc& doc, ByteOffset offset);

// The document's bytes are all there: its base file was not truncated under it and a
// failed save did not leave it without one. Else "large document {id} lost its file;
// reopen it". The caller holds the document's read or write lock.
Status check_base(const BigDoc& doc);

// Sets the stop flag and joins the running indexer (write lock held).
void stop_indexer(BigDoc& doc);

}  // namespace ombrix::bigfile
