#include "bigfile/index/chunk_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bigfile/index/line_index.h"

namespace ombrix::bigfile {
namespace {

constexpr std::size_t kBlockBytes = 4096;

// A private descriptor on the same file as the shared one, so that this worker's
// sequential read-ahead does not disturb page reads. Falls back to the shared descriptor.
class WorkerFile {
 public:
  explicit WorkerFile(const BaseFile& base) : base_(base) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", base.fd());
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == base.device() &&
          static_cast<std::uint64_t>(st.st_ino) == base.inode()) {
        fd_ = fd;
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
      } else {
        ::close(fd);
      }
    }
  }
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

void index_chunk_worker(ChunkRun& run) {
  WorkerFile file(*run.map);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[INDEX_CHUNK_BYTES]);
  std::vector<std::uint32_t> block_counts;
  block_counts.reserve(INDEX_CHUNK_BYTES / kBlockBytes);

  for (;;) {
    if (run.before_chunk) run.before_chunk(run.next_chunk.load());
    if (run.stopped()) break;
    std::uint64_t c = run.next_chunk.fetch_add(1);
    if (c >= run.chunks) break;
    std::uint64_t start = c * INDEX_CHUNK_BYTES;
    std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(INDEX_CHUNK_BYTES, run.base_len - start));
    // Bytes that no longer exist (the file shrank under the document) hold no line breaks.
    std::size_t got = file.read(start, buffer.get(), len);
    BreakScan scan{buffer.get(), got, start, run.kind, run.newline};

    block_counts.clear();
    std::uint64_t count = 0;
    for (std::size_t from = 0; from < got; from += kBlockBytes) {
      auto n = static_cast<std::uint32_t>(scan.count(from, std::min(got, from + kBlockBytes)));
      block_counts.push_back(n);
      count += n;
    }

    std::uint64_t lines;
    {
      std::unique_lock<std::mutex> g(run.tally.mutex);
      run.tally.counts[c] = count;
      bool advanced = false;
      while (run.tally.frontier < run.chunks && run.tally.counts[run.tally.frontier]) {
        run.tally.prefix[run.tally.frontier + 1] =
            run.tally.prefix[run.tally.frontier] + *run.tally.counts[run.tally.frontier];
        ++run.tally.frontier;
        advanced = true;
      }
      if (advanced) run.tally.changed.notify_all();
      while (run.tally.frontier < c) {
        if (run.stopped()) return;
        run.tally.changed.wait_for(g, std::chrono::milliseconds(50));
      }
      lines = run.tally.prefix[c];
    }

    auto checkpoints = place_checkpoints(scan, lines, count, block_counts, kBlockBytes);
    if (!run.channel.send(ChunkCheckpoints{c, count, std::move(checkpoints)})) break;
  }
}

}  // namespace ombrix::bigfile
