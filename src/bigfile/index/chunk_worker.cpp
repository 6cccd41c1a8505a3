#include "bigfile/index/chunk_worker.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "bigfile/index/line_index.h"

namespace ombrix::bigfile {
namespace {

constexpr std::size_t kBlockBytes = 4096;
// A chunk is read in pieces that stay in the processor's cache while they are counted,
// so its bytes cross the memory bus once.
constexpr std::size_t kPieceBytes = 256 * 1024;
// How far into the first chunk its parts are handed on one by one (past that, the chunk
// is sent whole as the others are): enough for the first pages.
constexpr std::size_t kFirstChunkParts = 1024 * 1024;

// The worker's chunk buffer, in huge pages where the system offers them: a fresh 8 MiB
// buffer otherwise costs 2048 page faults, several milliseconds per worker and run. A buffer
// for less than a huge page (a small file's only chunk) is a plain mapping of just that size:
// faulting in and clearing a whole huge page would cost more than the file's scan.
class ChunkBuffer {
 public:
  explicit ChunkBuffer(std::size_t size) {
    constexpr std::size_t kHuge = 2 * 1024 * 1024;
    const bool huge = size >= kHuge;
    span_ = huge ? size + kHuge : std::max<std::size_t>(size, 1);
    map_ = ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map_ == MAP_FAILED) throw std::bad_alloc();
    if (!huge) {
      data_ = static_cast<std::uint8_t*>(map_);
      return;
    }
    auto aligned = (reinterpret_cast<std::uintptr_t>(map_) + kHuge - 1) & ~(kHuge - 1);
    data_ = reinterpret_cast<std::uint8_t*>(aligned);
    ::madvise(data_, size, MADV_HUGEPAGE);
  }
  ~ChunkBuffer() { ::munmap(map_, span_); }
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;
  std::uint8_t* get() const { return data_; }

 private:
  void* map_ = nullptr;
  std::size_t span_ = 0;
  std::uint8_t* data_ = nullptr;
};

// A private descriptor on the same file as the shared one, so that this worker's
// sequential read-ahead does not disturb page reads. Falls back to the shared descriptor.
class WorkerFile {
 public:
  explicit WorkerFile(const BaseFile& base) : base_(base), fd_(base.open_private()) {}
  ~WorkerFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  WorkerFile(const WorkerFile&) = delete;
  WorkerFile& operator=(const WorkerFile&) = delete;

  // Fills dst with bytes [offset, offset + n); answers the bytes that arrived.
  std::size_t read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
    if (fd_ >= 0) {
      std::size_t done = 0;
      while (done < n) {
        ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      if (done == n) return done;
      // A short or failed read on the private descriptor: try the shared one for the rest.
      return done + base_.read(offset + done, dst + done, n - done);
    }
    return base_.read(offset, dst, n);
  }

 private:
  const BaseFile& base_;
  int fd_ = -1;
};

}  // namespace

std::vector<std::uint64_t> place_checkpoints(const BreakScan& chunk, std::uint64_t lines_before,
                                             std::uint64_t chunk_count, const std::vector<std::uint32_t>& block_counts,
                                             std::size_t block_bytes) {
  std::vector<std::uint64_t> out;
  // The j-th break of the chunk (1-based) ends global line lines_before + j - 1; a checkpoint
  // follows every break whose global number is a multiple of the stride.
  std::uint64_t rem = lines_before % LINE_CHECKPOINT_STRIDE;
  std::uint64_t j = LINE_CHECKPOINT_STRIDE - rem;
  std::size_t block = 0;
  std::uint64_t before_block = 0;  // breaks in the blocks before `block`
  for (; j <= chunk_count; j += LINE_CHECKPOINT_STRIDE) {
    while (block < block_counts.size() && before_block + block_counts[block] < j) {
      before_block += block_counts[block];
      ++block;
    }
    if (block >= block_counts.size()) break;
    std::size_t from = block * block_bytes;
    std::size_t to = std::min(chunk.size, from + block_bytes);
    std::uint64_t seen = 0;
    std::size_t at = chunk.find_nth(from, to, j - before_block, &seen);
    if (at == kNoBreak) break;  // cannot happen with consistent counts
    out.push_back(chunk.abs + at + 1);
  }
  return out;
}

namespace {

// Counts the breaks of each 4 KiB block of scan[from, to) (from at a block start) into
// block_counts; answers their total.
std::uint64_t count_blocks(const BreakScan& scan, std::size_t from, std::size_t to,
                           std::vector<std::uint32_t>& block_counts) {
  std::uint64_t total = 0;
  for (; from < to; from += kBlockBytes) {
    auto n = static_cast<std::uint32_t>(scan.count(from, std::min(to, from + kBlockBytes)));
    block_counts.push_back(n);
    total += n;
  }
  return total;
}

// Records a chunk's count and moves the frontier over every chunk whose count is known.
void publish_count(ChunkRun& run, std::uint64_t c, std::uint64_t count) {
  run.tally.counts[c] = count;
  bool advanced = false;
  while (run.tally.frontier < run.chunks && run.tally.counts[run.tally.frontier]) {
    run.tally.prefix[run.tally.frontier + 1] = run.tally.prefix[run.tally.frontier] + *run.tally.counts[run.tally.frontier];
    ++run.tally.frontier;
    advanced = true;
  }
  if (advanced) run.tally.changed.notify_all();
}

}  // namespace

void index_chunk_worker(ChunkRun& run) {
  WorkerFile file(*run.map);
  // No chunk is longer than the base.
  const std::size_t buffer_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(INDEX_CHUNK_BYTES, run.base_len));
  ChunkBuffer buffer(buffer_bytes);
  std::vector<std::uint32_t> block_counts;
  block_counts.reserve(buffer_bytes / kBlockBytes + 1);

  for (;;) {
    std::uint64_t c = run.next_chunk.fetch_add(1);
    if (c >= run.chunks) break;
    // The hook sees the chunk this worker has taken, so a worker held in it keeps the
    // index from completing: nothing can wait on a run that reports itself finished.
    if (run.before_chunk) run.before_chunk(c);
    if (run.stopped()) break;
    std::uint64_t start = c * INDEX_CHUNK_BYTES;
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(INDEX_CHUNK_BYTES, run.base_len - start));

    std::optional<std::uint64_t> known_prefix;
    {
      std::lock_guard<std::mutex> g(run.tally.mutex);
      if (run.tally.frontier == c) known_prefix = run.tally.prefix[c];
    }

    std::uint64_t count = 0;
    std::vector<std::uint64_t> checkpoints;
    if (known_prefix) {
      // Every earlier chunk is counted (always so for chunk 0): one pass over a reused piece
      // of the buffer places the checkpoints at once, so the first lines are ready early.
      std::uint64_t sent = 0;  // of the first chunk, the breaks already handed on in parts
      for (std::size_t off = 0; off < len;) {
        std::size_t want = std::min(kPieceBytes, len - off);
        std::size_t got = file.read(start + off, buffer.get(), want);
        BreakScan scan{buffer.get(), got, start + off, run.kind, run.newline};
        block_counts.clear();
        std::uint64_t n = count_blocks(scan, 0, got, block_counts);
        auto placed = place_checkpoints(scan, *known_prefix + count, n, block_counts, kBlockBytes);
        checkpoints.insert(checkpoints.end(), placed.begin(), placed.end());
        count += n;
        if (got < want) break;  // the file shrank: the missing bytes hold no breaks
        off += want;
        // Nothing comes before the first chunk, so its parts can go into the index as they
        // are counted: the first page does not wait for the whole chunk.
        if (c == 0 && off < len && off <= kFirstChunkParts) {
          if (!run.channel.send(ChunkCheckpoints{c, count - sent, std::move(checkpoints), true, start + off})) return;
          checkpoints.clear();
          sent = count;
        }
      }
      std::lock_guard<std::mutex> g(run.tally.mutex);
      publish_count(run, c, count);
      count -= sent;  // the chunk's last message carries the rest
    } else {
      // The whole chunk stays in the buffer for placing its checkpoints later; each piece
      // is counted right after it arrives. Bytes that no longer exist (the file shrank
      // under the document) hold no line breaks.
      std::size_t got = 0;
      block_counts.clear();
      while (got < len) {
        std::size_t want = std::min(kPieceBytes, len - got);
        std::size_t arrived = file.read(start + got, buffer.get() + got, want);
        // Blocks are counted with the whole chunk so far as neighbours: a piece edge is
        // never a block edge problem, since pieces are whole blocks.
        BreakScan so_far{buffer.get(), got + arrived, start, run.kind, run.newline};
        count += count_blocks(so_far, got, got + arrived, block_counts);
        got += arrived;
        if (arrived < want) break;
      }
      BreakScan scan{buffer.get(), got, start, run.kind, run.newline};
      std::uint64_t lines;
      {
        std::unique_lock<std::mutex> g(run.tally.mutex);
        publish_count(run, c, count);
        while (run.tally.frontier < c) {
          if (run.stopped()) return;
          run.tally.changed.wait_for(g, std::chrono::milliseconds(50));
        }
        lines = run.tally.prefix[c];
      }
      checkpoints = place_checkpoints(scan, lines, count, block_counts, kBlockBytes);
    }
    if (!run.channel.send(ChunkCheckpoints{c, count, std::move(checkpoints)})) break;
  }
}

}  // namespace ombrix::bigfile
