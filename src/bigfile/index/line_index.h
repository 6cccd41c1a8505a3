// The sparse line index of a document's base file: the number of line breaks and the
// offset at which every 1024th line starts. Nothing is kept per line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bigfile/index/newlines.h"
#include "bigfile/rw_lock.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t LINE_CHECKPOINT_STRIDE = 1024;
inline constexpr std::uint64_t INDEX_CHUNK_BYTES = 8 * 1024 * 1024;

struct LineIndexData {
  std::optional<double> index_ms;  // absent until a run completes
  // Entry k: the offset just past the newline byte of the break that ends line 1024k - 1.
  std::vector<std::uint64_t> checkpoints{0};
  std::uint64_t newlines = 0;       // breaks in the indexed prefix
  std::uint64_t indexed_bytes = 0;  // length of the indexed prefix
  std::uint32_t threads = 0;        // workers of the current run
  TextKind kind = TextKind::Bytes;
  std::uint8_t newline_byte = 0x0A;
  bool complete = false;
};

// Shared by the document and its running indexer. Readers take the read lock briefly and
// never twice at once (a waiting indexer holds back new readers).
class LineIndex {
 public:
  LineIndex(TextKind kind, std::uint8_t newline_byte) {
    data_.kind = kind;
    data_.newline_byte = newline_byte;
  }

  // Runs fn(const LineIndexData&) under the read lock.
  template <class Fn>
  decltype(auto) read(Fn&& fn) const {
    lock_.lock_shared();
    struct Unlock {
      RwLock& l;
      ~Unlock() { l.unlock_shared(); }
    } unlock{lock_};
    return fn(static_cast<const LineIndexData&>(data_));
  }
  // Runs fn(LineIndexData&) under the write lock.
  template <class Fn>
  decltype(auto) write(Fn&& fn) {
    lock_.lock();
    struct Unlock {
      RwLock& l;
      ~Unlock() { l.unlock(); }
    } unlock{lock_};
    return fn(data_);
  }

  // The counts without the checkpoints.
  struct Summary {
    std::uint64_t newlines;
    std::uint64_t indexed_bytes;
    bool complete;
    std::optional<double> index_ms;
    std::uint32_t threads;
  };
  Summary summary() const {
    return read([](const LineIndexData& d) {
      return Summary{d.newlines, d.indexed_bytes, d.complete, d.index_ms, d.threads};
    });
  }
  bool complete() const {
    return read([](const LineIndexData& d) { return d.complete; });
  }
  TextKind kind() const { return data_.kind; }              // fixed at creation
  std::uint8_t newline_byte() const { return data_.newline_byte; }

  // The last checkpoint at or before `offset`: (its number g, its offset).
  std::pair<std::uint64_t, std::uint64_t> checkpoint_before(std::uint64_t offset) const;

 private:
  mutable RwLock lock_;
  LineIndexData data_;
};

// A fresh index: checkpoints [0], no counts, not complete.
std::shared_ptr<LineIndex> new_line_index(TextKind kind, std::uint8_t newline_byte);

}  // namespace ombrix::bigfile
