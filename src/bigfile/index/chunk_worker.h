// The workers of one indexer run: each claims 8 MiB chunks in order, counts their line
// breaks, waits until the breaks before its chunk are known and then places the chunk's
// checkpoints. One read per chunk, two passes over it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bigfile/base_file.h"
#include "bigfile/index/channel.h"
#include "bigfile/index/newlines.h"

namespace ombrix::bigfile {

// What the workers of one run share behind a mutex.
struct ChunkTally {
  explicit ChunkTally(std::uint64_t chunks) : counts(chunks), prefix(chunks + 1, 0) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<std::uint64_t>> counts;
  std::vector<std::uint64_t> prefix;  // prefix[i] = breaks in chunks 0 .. i-1
  std::uint64_t frontier = 0;         // prefix[frontier] is known
};

struct ChunkCheckpoints {
  std::uint64_t chunk;
  std::uint64_t count;
  std::vector<std::uint64_t> checkpoints;
  // A part of the first chunk, up to source offset `end`, sent before the chunk is done so
  // that the first page of a fresh document can be read while the rest is counted; the
  // chunk's last message then carries only what followed.
  bool partial = false;
  std::uint64_t end = 0;
};

struct ChunkRun {
  std::atomic<std::uint64_t> next_chunk{0};
  std::uint64_t chunks;
  ChunkTally tally;
  Channel<ChunkCheckpoints> channel;
  BaseRef map;
  std::uint64_t base_len;
  std::shared_ptr<std::atomic<bool>> stop;
  std::atomic<bool> failed{false};  // a worker or the merge failed: the run ends incomplete
  TextKind kind;
  std::uint8_t newline;
  // Called before a worker claims a chunk; lets tests hold an indexing run in place.
  std::function<void(std::uint64_t)> before_chunk;

  bool stopped() const { return stop->load() || failed.load(); }

  ChunkRun(std::uint64_t chunk_count, unsigned workers) : chunks(chunk_count), tally(chunk_count), channel(workers) {}
};

void index_chunk_worker(ChunkRun& run);

// The checkpoints of one chunk, given the breaks before it and the per-4 KiB-block counts
// of the chunk (positions in increasing order; absolute offsets just past each break).
std::vector<std::uint64_t> place_checkpoints(const BreakScan& chunk, std::uint64_t lines_before,
                                             std::uint64_t chunk_count, const std::vector<std::uint32_t>& block_counts,
                                             std::size_t block_bytes);

}  // namespace ombrix::bigfile
