/*
 * Runs a job over a file's lines on several threads and passes the output to a writer in file
 * order. The file is cut into fixed-size chunks, and a line belongs to the chunk its first byte
 * lies in, so read_chunk_lines may skip the front of a chunk and read past its end. Workers in
 * stream_chunks claim chunk numbers from a shared counter, fill an output buffer and send it
 * through a channel. The calling thread sorts the arrivals, writes them and moves a window forward
 * that holds back workers too far ahead.
 */
#include "bigfile/scan/chunk_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "bigfile/indexer.h"

namespace ombrix::bigfile {

namespace {
constexpr std::uint64_t kFirstOverhang = 64 * 1024;
constexpr std::uint64_t kLargestOverhang = 8 * 1024 * 1024;
constexpr std::uint64_t kReadAlign = 4096;
}  // namespace

// A setting of 0 means one worker per processor up to MAX_SCAN_THREADS, or 2 when the processor
// count is unknown; an explicit setting is not capped. No more workers than chunks are used, so
// zero chunks gives zero workers.
unsigned scan_worker_count(const ScanSettings& settings, std::uint64_t chunks) {
  unsigned workers = settings.workers;
  if (workers == 0) {
    unsigned processors = reported_processors();
    workers = processors == 0 ? 2 : std::min(processors, MAX_SCAN_THREADS);
  }
  if (chunks < workers) workers = static_cast<unsigned>(chunks);
  return workers;
}

ScanBuffer::ScanBuffer(std::size_t capacity, std::size_t hot) : capacity_(capacity) {
  if (capacity_ == 0) return;
  constexpr std::size_t kHuge = 2 * 1024 * 1024;
  span_ = capacity_ + kHuge;  // room to start on a huge-page boundary
  void* p = ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  map_ = p;
  auto aligned = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  data_ = reinterpret_cast<std::uint8_t*>(aligned);
  // Only whole huge pages within the hot part are asked for: a hot size of 5 MiB gives 4 MiB, one
  // below 2 MiB none.
  std::size_t huge = std::min(hot, capacity_) / kHuge * kHuge;
  if (huge) ::madvise(data_, huge, MADV_HUGEPAGE);
}

ScanBuffer::~ScanBuffer() {
  if (map_) ::munmap(map_, span_);
}

ChunkReader::ChunkReader(const BaseFile& base) : base_(base), fd_(base.open_private()) {}

ChunkReader::~ChunkReader() {
  if (fd_ >= 0) ::close(fd_);
}

// All n bytes or failure: pread may return fewer than asked, so the loop goes on from where it
// stopped. A return of 0 before n bytes means the file now ends earlier than its recorded length.
bool ChunkReader::read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) {
  if (offset + n > base_.length()) return false;
  if (fd_ < 0) return base_.read(offset, dst, n) == n;
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

ChunkRead read_chunk_lines(ChunkReader& reader, std::uint8_t newline, std::uint64_t start, std::uint64_t end,
                           std::uint64_t size, ScanBuffer& buffer, std::uint64_t line_limit) {
  // The read starts on a page boundary at or before the byte ahead of the chunk: the kernel's
  // copy out of the page cache runs at less than half its speed when the file offset and the
  // buffer address are not aligned alike. `skip` is where that byte lies in the buffer.
  const std::uint64_t before = start > 0 ? start - 1 : 0;
  // With start 10000, before is 9999, lead 8192 and skip 1807. A break at byte 9999 gives first =
  // 1808, which is file offset 10000, so a line starting exactly at the chunk's start is kept.
  const std::uint64_t lead = before / kReadAlign * kReadAlign;
  const std::size_t skip = static_cast<std::size_t>(before - lead);
  const std::size_t n = static_cast<std::size_t>(end - lead);
  if (n > buffer.capacity()) return {};
  buffer.resize(n);
  if (!reader.read(lead, buffer.data(), n)) return {};
  std::size_t first = skip;
  if (start > 0) {
    // A break in the chunk's last byte starts a line of the next chunk.
    const void* hit = n - skip > 1 ? std::memchr(buffer.data() + skip, newline, n - skip - 1) : nullptr;
    // The whole chunk lies inside a line that began earlier, and the chunk holding that line's
    // start reads it.
    if (!hit) return ChunkRead{ChunkReadKind::NoLines, 0, start};
    first = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer.data()) + 1;
  }
  std::uint64_t pos = end;
  // The last line is followed past the chunk in steps of 64, 128, 256 KiB and so on up to 8 MiB,
  // so short lines cost little extra reading and long ones few calls. A chunk that already ends in
  // a break reads nothing more.
  std::uint64_t step = kFirstOverhang;
  while (pos < size) {
    if (buffer.size() > 0 && buffer.data()[buffer.size() - 1] == newline) break;
    if (buffer.size() - skip > line_limit) return {};
    std::size_t want = static_cast<std::size_t>(std::min(step, size - pos));
    std::size_t old = buffer.size();
    if (old + want > buffer.capacity()) return {};
    buffer.resize(old + want);
    if (!reader.read(pos, buffer.data() + old, want)) return {};
    const void* hit = std::memchr(buffer.data() + old, newline, want);
    if (hit) {
      // Cut just after the break, since what follows belongs to later chunks.
      buffer.resize(static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer.data()) + 1);
      break;
    }
    step = std::min(step * 2, kLargestOverhang);
    pos += want;
  }
  return ChunkRead{ChunkReadKind::Lines, first, lead + first};
}

namespace scan_detail {

std::size_t buffer_capacity(const ScanSettings& settings) {
  // The chunk, the page-aligned start before it, and the last line's overhang up to the line limit plus
  // one more read.
  return static_cast<std::size_t>(kReadAlign + settings.chunk_bytes + std::max(settings.line_limit, settings.chunk_bytes) +
                                  kLargestOverhang);
}

void WorkerGroup::start(unsigned n, const std::function<void()>& body) {
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back(body);  // a failure to start fails the command
}

void WorkerGroup::join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace scan_detail

ScanOutcome stream_chunks(const BaseFile& base, std::uint64_t size, std::uint8_t newline, const ScanSettings& settings,
                          const CancelToken& cancel, const StreamJobFactory& make_job, const OutputWriter& write) {
  using namespace scan_detail;
  // Rounded up: 10 bytes in chunks of 4 give 3 chunks, the last holding 2 bytes. chunk_bytes must
  // not be zero.
  const std::uint64_t chunks = (size + settings.chunk_bytes - 1) / settings.chunk_bytes;
  const unsigned workers = scan_worker_count(settings, chunks);
  ScanState state(chunks, workers);
  struct Message {
    std::uint64_t chunk;
    MappedBuffer output;
    std::uint64_t count;
  };
  Channel<Message> channel(workers);
  std::mutex window_mutex;
  std::condition_variable window_changed;
  std::uint64_t written = 0;  // chunks written, under window_mutex
  // The stop flag changes outside window_mutex. Taking the lock once before notifying means a
  // worker that has just checked the flag is already waiting, and so does not miss the wake-up.
  // Set the flag before calling this.
  auto wake_window = [&] {
    { std::lock_guard<std::mutex> g(window_mutex); }
    window_changed.notify_all();
  };
  const std::size_t capacity = buffer_capacity(settings);
  // Output buffers go back to this pool once written and are taken again by the workers, so
  // a scan maps at most one per chunk in flight and its pages are faulted in once, not for
  // every chunk.
  std::mutex spare_mutex;
  std::vector<MappedBuffer> spare;
  auto take_output = [&] {
    std::lock_guard<std::mutex> g(spare_mutex);
    if (spare.empty()) return MappedBuffer();
    MappedBuffer out = std::move(spare.back());
    spare.pop_back();
    out.clear();
    return out;
  };
  auto give_back = [&](MappedBuffer&& out) {
    std::lock_guard<std::mutex> g(spare_mutex);
    if (spare.size() < workers + 2) spare.push_back(std::move(out));
  };

  // Declared after everything the threads use by reference, so it is destroyed before any of that.
  WorkerGroup group;
  try {
    group.start(workers, [&] {
      try {
        ChunkReader reader(base);
        ScanBuffer buffer(capacity, static_cast<std::size_t>(settings.chunk_bytes));
        StreamJob job = make_job();
        for (std::uint64_t k = state.next_chunk.fetch_add(1); k < chunks; k = state.next_chunk.fetch_add(1)) {
          {
            std::unique_lock<std::mutex> g(window_mutex);
            // With 4 workers and nothing written, chunks 0 to 5 may run and chunk 6 waits for
            // chunk 0 to be written, which bounds the output held in memory. The next chunk to be
            // written is always inside the window, so this wait cannot block it. The timeout lets
            // a cancel be noticed without a notification.
            while (k >= written + workers + 2 && !state.stop.load() && !cancel.cancelled())
              window_changed.wait_for(g, std::chrono::milliseconds(50));
          }
          if (state.stop.load() || cancel.cancelled()) break;
          std::uint64_t start = k * settings.chunk_bytes;
          std::uint64_t end = std::min(size, start + settings.chunk_bytes);
          ChunkRead read = read_chunk_lines(reader, newline, start, end, size, buffer, settings.line_limit);
          if (read.kind == ChunkReadKind::Failed) {
            state.failed.store(true);
            state.stop.store(true);
            wake_window();
            break;
          }
          MappedBuffer out = take_output();
          std::uint64_t count = 0;
          if (read.kind == ChunkReadKind::Lines) {
            std::size_t n = buffer.size() - read.first;
            // An eighth of spare room, so text that grows slightly need not be moved to a larger
            // buffer.
            out.reserve(n + n / 8);
            Result<std::uint64_t> r = job(buffer.data() + read.first, n, out);
            if (!r) {
              state.record_error(k, r.message());
              wake_window();
              break;
            }
            count = *r;
          }
          // A chunk without lines is sent too, with empty output and count 0, because the receiver
          // waits for every chunk number in turn.
          if (!channel.send(Message{k, std::move(out), count})) break;
        }
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept here and
        // rethrown on the calling thread after the join.
        state.record_crash();
        wake_window();
      }
      // Outside the try block, so it is reached after a normal end, an early break and an
      // exception alike.
      channel.sender_done();
    });
  } catch (...) {
    // Some threads may already be running when another fails to start; they are told to stop
    // before the exception goes on.
    state.stop.store(true);
    wake_window();
    channel.close();
    throw;
  }

  std::map<std::uint64_t, Message> pending;
  std::uint64_t expected = 0, total = 0;
  std::optional<std::string> write_error;
  bool cancelled = false;
  while (auto message = channel.receive()) {
    // After a stop, messages are still received but dropped.
    if (state.stop.load()) continue;
    if (cancel.cancelled()) {
      cancelled = true;
      state.stop.store(true);
      wake_window();
      continue;
    }
    std::uint64_t key = message->chunk;
    pending.emplace(key, std::move(*message));
    // If chunks arrive as 2, 0, 1, then 2 is held, 0 is written at once, and the arrival of 1
    // releases both 1 and 2.
    for (auto it = pending.find(expected); it != pending.end() && !state.stop.load(); it = pending.find(expected)) {
      Message m = std::move(it->second);
      pending.erase(it);
      if (!m.output.empty()) {
        if (auto s = write(m.output.data(), m.output.size()); !s) {
          write_error = s.message();
          state.stop.store(true);
          wake_window();
          break;
        }
      }
      // Counted only after a successful write, so the total covers just the chunks before the
      // point where a scan broke off.
      total += m.count;
      give_back(std::move(m.output));
      ++expected;
      {
        std::lock_guard<std::mutex> g(window_mutex);
        written = expected;
      }
      window_changed.notify_all();
    }
  }
  // Workers that notice a cancel leave without setting stop, so this may mark a cancelled scan as
  // failed; the cancel test below comes first and decides.
  if (!write_error && !state.stop.load() && expected < chunks) state.failed.store(true);
  // Stop and wake come before the join, which would otherwise wait on workers held at the window.
  state.stop.store(true);
  wake_window();
  pending.clear();
  channel.close();
  group.join();
  if (state.crash) std::rethrow_exception(state.crash);
  ScanOutcome out;
  out.total = total;
  // Several causes can be set at once, and the first in this order is reported. A cancel seen here
  // counts even if the last chunk has been written.
  if (cancelled || cancel.cancelled()) out.end = ScanEnd::Cancelled;
  else if (state.failed.load()) out.end = ScanEnd::Failed;
  else if (state.job_error) out = ScanOutcome{ScanEnd::JobFailed, state.job_error->second, total};
  else if (write_error) out = ScanOutcome{ScanEnd::WriteFailed, *write_error, total};
  return out;
}

}  // namespace ombrix::bigfile
