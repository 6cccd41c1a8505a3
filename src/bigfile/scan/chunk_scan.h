// Parallel chunk scanning of an unedited byte-oriented document: the base file is cut into
// 8 MiB chunks, scoped workers claim them in order, read the whole lines that begin in each
// (a line belongs to the chunk in which its first byte lies; the last one is read on past
// the chunk's end) with positional reads of their own, run the caller's job on them and
// send the result to the caller's thread, which takes the results strictly in chunk order.
// `scan_chunks` collects results; `stream_chunks` writes each chunk's output in order while
// keeping at most workers + 2 chunks beyond the last one written in flight.
//
// A scan that cannot finish (the file cannot be read, a line runs past CHUNK_LINE_LIMIT)
// reports Failed, and the caller runs its sequential path instead.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bigfile/base_file.h"
#include "bigfile/cancel.h"
#include "bigfile/scan/mapped_buffer.h"
#include "bigfile/index/channel.h"
#include "bigfile/index/line_index.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t PARALLEL_SCAN_MIN_BYTES = 32 * 1024 * 1024;
inline constexpr std::uint64_t CHUNK_LINE_LIMIT = 32 * 1024 * 1024;
inline constexpr unsigned MAX_SCAN_THREADS = 8;

// The scan's sizes; tests shrink them to reach chunk edges with small documents.
struct ScanSettings {
  std::uint64_t chunk_bytes = INDEX_CHUNK_BYTES;
  std::uint64_t line_limit = CHUNK_LINE_LIMIT;
  std::uint64_t parallel_min_bytes = PARALLEL_SCAN_MIN_BYTES;
  unsigned workers = 0;  // 0: the processors, at most MAX_SCAN_THREADS
};

// Workers of a scan over `chunks` chunks.
unsigned scan_worker_count(const ScanSettings& settings, std::uint64_t chunks);

// A worker's reusable buffer: reserved once at its largest size, touched only as far as it
// is used, never zero-filled. Its first `hot` bytes (the chunk itself) come in huge pages,
// which fault in far fewer times; the overhang stays in small pages, so that a short read
// past the chunk does not make a whole huge page resident.
class ScanBuffer {
 public:
  ScanBuffer(std::size_t capacity, std::size_t hot);
  ~ScanBuffer();
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;
  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void resize(std::size_t n) { size_ = std::min(n, capacity_); }

 private:
  void* map_ = nullptr;
  std::size_t span_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A private read position on the document's base file (the same open file, so a file
// renamed over the document's path is never read by mistake).
class ChunkReader {
 public:
  explicit ChunkReader(const BaseFile& base);
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;
  // Fills dst with bytes [offset, offset + n); false when they did not all arrive.
  bool read(std::uint64_t offset, std::uint8_t* dst, std::size_t n);

 private:
  const BaseFile& base_;
  int fd_ = -1;
};

enum class ChunkReadKind { NoLines, Lines, Failed };
struct ChunkRead {
  ChunkReadKind kind = ChunkReadKind::Failed;
  std::size_t first = 0;  // Lines: where the chunk's first whole line starts in the buffer
  std::uint64_t at = 0;    // Lines: the file offset of that line
};

ChunkRead read_chunk_lines(ChunkReader& reader, std::uint8_t newline, std::uint64_t start, std::uint64_t end,
                           std::uint64_t size, ScanBuffer& buffer, std::uint64_t line_limit);

enum class ScanEnd {
  Done,         // every chunk merged (or written)
  Stopped,      // the merge step asked to stop
  Failed,       // a chunk could not be read: run the sequential path
  Cancelled,    // the job's cancel token fired
  JobFailed,    // a job answered an error (`error`)
  WriteFailed,  // stream_chunks: the output could not be written (`error`)
};
struct ScanOutcome {
  ScanEnd end = ScanEnd::Done;
  std::string error;
  std::uint64_t total = 0;  // stream_chunks: the sum of the chunk counts
};

namespace scan_detail {

// What the workers and the caller's thread of one scan share.
struct ScanState {
  ScanState(std::uint64_t chunk_count, unsigned worker_count) : chunks(chunk_count), workers(worker_count) {}
  const std::uint64_t chunks;
  const unsigned workers;
  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stop{false};
  std::mutex error_mutex;
  std::optional<std::pair<std::uint64_t, std::string>> job_error;  // the earliest chunk's
  std::mutex crash_mutex;
  std::exception_ptr crash;

  void record_error(std::uint64_t chunk, std::string text) {
    std::lock_guard<std::mutex> g(error_mutex);
    if (!job_error || chunk < job_error->first) job_error = std::pair{chunk, std::move(text)};
    stop.store(true);
  }
  void record_crash() {
    std::lock_guard<std::mutex> g(crash_mutex);
    if (!crash) crash = std::current_exception();
    failed.store(true);
    stop.store(true);
  }
};

std::size_t buffer_capacity(const ScanSettings& settings);

// Starts `workers` threads running body(); joins them in the destructor.
class WorkerGroup {
 public:
  WorkerGroup() = default;
  ~WorkerGroup() { join(); }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  void start(unsigned n, const std::function<void()>& body);
  void join();

 private:
  std::vector<std::thread> threads_;
};

}  // namespace scan_detail

// A chunk job: the bytes of one chunk's whole lines (empty for a chunk without a line of
// its own), starting at base offset `at`, to the caller's per-chunk result. Made once per
// worker, so it may keep scratch state of its own.
template <class R>
using ChunkJob = std::function<Result<R>(const std::uint8_t* data, std::size_t n, std::uint64_t at)>;
template <class R>
using ChunkJobFactory = std::function<ChunkJob<R>()>;

// Runs the scan on the caller's thread until every worker has ended. `merge` receives the
// results in chunk order and answers false to stop.
template <class R>
ScanOutcome scan_chunks(const BaseFile& base, std::uint64_t size, std::uint8_t newline, const ScanSettings& settings,
                        const CancelToken& cancel, const ChunkJobFactory<R>& make_job,
                        const std::function<bool(std::uint64_t chunk, R&&)>& merge) {
  using namespace scan_detail;
  const std::uint64_t chunks = (size + settings.chunk_bytes - 1) / settings.chunk_bytes;
  const unsigned workers = scan_worker_count(settings, chunks);
  ScanState state(chunks, workers);
  struct Message {
    std::uint64_t chunk;
    R result;
  };
  Channel<Message> channel(workers);
  const std::size_t capacity = buffer_capacity(settings);

  WorkerGroup group;
  auto body = [&] {
    try {
      ChunkReader reader(base);
      ScanBuffer buffer(capacity, static_cast<std::size_t>(settings.chunk_bytes));
      ChunkJob<R> job = make_job();
      for (std::uint64_t k = state.next_chunk.fetch_add(1); k < chunks; k = state.next_chunk.fetch_add(1)) {
        if (state.failed.load() || state.stop.load() || cancel.cancelled()) break;
        std::uint64_t start = k * settings.chunk_bytes;
        std::uint64_t end = std::min(size, start + settings.chunk_bytes);
        ChunkRead read = read_chunk_lines(reader, newline, start, end, size, buffer, settings.line_limit);
        if (read.kind == ChunkReadKind::Failed) {
          state.failed.store(true);
          break;
        }
        bool lines = read.kind == ChunkReadKind::Lines;
        Result<R> result =
            lines ? job(buffer.data() + read.first, buffer.size() - read.first, read.at) : job(nullptr, 0, read.at);
        if (!result) {
          state.record_error(k, result.message());
          break;
        }
        if (!channel.send(Message{k, std::move(result).value()})) break;
      }
    } catch (...) {
      state.record_crash();
    }
    channel.sender_done();
  };
  try {
    group.start(workers, body);
  } catch (...) {
    state.stop.store(true);  // the started workers end at their next chunk
    channel.close();
    throw;
  }

  std::map<std::uint64_t, R> pending;
  std::uint64_t expected = 0;
  bool stopped = false, cancelled = false;
  while (auto message = channel.receive()) {
    if (state.stop.load()) continue;
    if (cancel.cancelled()) {
      cancelled = true;
      state.stop.store(true);
      continue;
    }
    pending.emplace(message->chunk, std::move(message->result));
    for (auto it = pending.find(expected); it != pending.end(); it = pending.find(expected)) {
      R result = std::move(it->second);
      pending.erase(it);
      if (!merge(expected++, std::move(result))) {
        stopped = true;
        state.stop.store(true);
        pending.clear();
        break;
      }
    }
  }
  if (!state.stop.load() && expected < chunks) state.failed.store(true);
  channel.close();
  group.join();
  if (state.crash) std::rethrow_exception(state.crash);
  ScanOutcome out;
  if (cancelled || cancel.cancelled()) out.end = ScanEnd::Cancelled;
  else if (state.job_error) out = ScanOutcome{ScanEnd::JobFailed, state.job_error->second, 0};
  else if (state.failed.load()) out.end = ScanEnd::Failed;
  else if (stopped) out.end = ScanEnd::Stopped;
  return out;
}

// A streaming chunk job: appends the chunk's output to `out` (room for the input plus one
// eighth is reserved) and answers its count.
using StreamJob = std::function<Result<std::uint64_t>(const std::uint8_t* data, std::size_t n, MappedBuffer& out)>;
using StreamJobFactory = std::function<StreamJob()>;
using OutputWriter = std::function<Status(const char* data, std::size_t n)>;

ScanOutcome stream_chunks(const BaseFile& base, std::uint64_t size, std::uint8_t newline, const ScanSettings& settings,
                          const CancelToken& cancel, const StreamJobFactory& make_job, const OutputWriter& write);

}  // namespace ombrix::bigfile
