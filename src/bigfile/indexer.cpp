#include "bigfile/indexer.h"

#include <sched.h>

#include <exception>
#include <map>
#include <thread>
#include <vector>

#include "bigfile/index/chunk_worker.h"
#include "bigfile/index/newlines.h"

namespace ombrix::bigfile {

Json BigProgress::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["newlines"] = newlines;
  j["indexedBytes"] = indexed_bytes;
  j["totalBytes"] = total_bytes;
  j["complete"] = complete;
  return j;
}

void emit_big_progress(rpc::EventSink* events, const BigProgress& progress) {
  if (!events) return;
  try {
    events->emit(kProgressEvent, progress.to_json());
  } catch (...) {
    // A failed event is of no consequence to the run.
  }
}

unsigned reported_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::thread::hardware_concurrency();
}

unsigned index_worker_count(unsigned processors, std::uint64_t chunks) {
  unsigned workers = processors == 0 ? 2 : std::min(processors, 8u);
  if (chunks < workers) workers = static_cast<unsigned>(chunks);
  return workers;
}

namespace {

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  auto now = std::chrono::steady_clock::now();
  if (now < start) return 0;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
  return static_cast<double>(ns / 1'000'000'000) * 1000.0 + static_cast<double>(ns % 1'000'000'000) / 1'000'000.0;
}

void merge_chunks(const IndexRun& run, ChunkRun& shared, std::uint64_t chunks, std::uint64_t L) {
  std::uint64_t next = 0, total = 0;
  bool sent = false;
  auto last_event = std::chrono::steady_clock::now();
  std::map<std::uint64_t, ChunkCheckpoints> pending;
  std::vector<std::uint64_t> merged;
  while (next < chunks) {
    auto message = shared.channel.receive();
    if (!message) break;
    if (shared.stopped()) break;
    if (message->partial) {
      // Parts come only for the first chunk, before its last message, from its one worker.
      if (message->chunk != next) continue;
      total += message->count;
      const std::uint64_t part_end = std::min(message->end, L);
      run.index->write([&](LineIndexData& d) {
        d.checkpoints.insert(d.checkpoints.end(), message->checkpoints.begin(), message->checkpoints.end());
        // A part shorter than the lines counted before the run started adds nothing yet.
        if (part_end < d.indexed_bytes) return;
        d.newlines = total;
        d.indexed_bytes = part_end;
      });
      continue;
    }
    std::uint64_t key = message->chunk;
    pending.emplace(key, std::move(*message));
    std::uint64_t before = next;
    merged.clear();
    for (auto it = pending.find(next); it != pending.end(); it = pending.find(next)) {
      merged.insert(merged.end(), it->second.checkpoints.begin(), it->second.checkpoints.end());
      total += it->second.count;
      pending.erase(it);
      ++next;
    }
    if (next == before) continue;
    const std::uint64_t indexed = std::min(next * INDEX_CHUNK_BYTES, L);
    const bool complete = next * INDEX_CHUNK_BYTES >= L;
    run.index->write([&](LineIndexData& d) {
      d.checkpoints.insert(d.checkpoints.end(), merged.begin(), merged.end());
      d.newlines = total;
      d.indexed_bytes = indexed;
      d.complete = complete;
      if (complete) d.index_ms = elapsed_ms(run.start);
    });
    auto now = std::chrono::steady_clock::now();
    if (complete || !sent || (now > last_event && now - last_event >= PROGRESS_INTERVAL)) {
      emit_big_progress(run.events, BigProgress{run.id, total, indexed, run.base_len, complete});
      sent = true;
      last_event = now;
    }
  }
}

// The first lines of the base, counted before the run's thread starts from bytes the page
// cache nearly always holds (opening the file has just read them): the first page can be
// served as soon as the open answers, while the workers are still starting and reading.
// At most the breaks before the first checkpoint, so that the run's own checkpoints still
// follow checkpoint 0 and its counts, once past these bytes, replace these.
constexpr std::size_t kFirstLinesBytes = 256 * 1024;

void count_first_lines(const BaseFile& base, LineIndex& index, TextKind kind, std::uint8_t newline) {
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(kFirstLinesBytes, base.length())));
  const std::size_t got = base.read(0, head.data(), head.size());
  if (got == 0) return;
  // A newline byte at the very end of what was read could be half of a UTF-16 unit whose
  // other half was not read: only bytes with a successor here are judged.
  const std::size_t judged = got < base.length() ? got - 1 : got;
  BreakScan scan{head.data(), got, 0, kind, newline};
  std::uint64_t seen = 0;
  const std::size_t at = scan.find_nth(0, judged, LINE_CHECKPOINT_STRIDE - 1, &seen);
  const std::uint64_t breaks = at == kNoBreak ? seen : LINE_CHECKPOINT_STRIDE - 1;
  const std::uint64_t bytes = at == kNoBreak ? judged : at + 1;
  index.write([&](LineIndexData& d) {
    if (d.complete || d.indexed_bytes >= bytes) return;
    d.newlines = breaks;
    d.indexed_bytes = bytes;
  });
}

}  // namespace

void build_line_index(IndexRun run) {
  const std::uint64_t L = run.map ? run.map->length() : 0;
  if (L == 0) {
    run.index->write([&](LineIndexData& d) {
      d.complete = true;
      d.index_ms = elapsed_ms(run.start);
    });
    emit_big_progress(run.events, BigProgress{run.id, 0, 0, 0, true});
    return;
  }
  const std::uint64_t chunks = (L + INDEX_CHUNK_BYTES - 1) / INDEX_CHUNK_BYTES;
  const unsigned workers = index_worker_count(reported_processors(), chunks);
  run.index->write([&](LineIndexData& d) { d.threads = workers; });

  ChunkRun shared(chunks, workers);
  shared.map = run.map;
  shared.base_len = L;
  shared.stop = run.stop;
  shared.kind = run.kind;
  shared.newline = run.newline;
  shared.before_chunk = run.hooks.before_chunk;

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&shared] {
        try {
          index_chunk_worker(shared);
        } catch (...) {
          // The chunk it held will never be counted: the others must not wait for it.
          shared.failed.store(true);
        }
        shared.channel.sender_done();
      });
    } catch (const std::system_error&) {
      shared.channel.sender_done();  // this worker never started
    }
  }

  try {
    merge_chunks(run, shared, chunks, L);
  } catch (...) {
    shared.failed.store(true);  // out of memory while merging: the run ends incomplete
  }
  shared.channel.close();
  for (auto& t : threads) t.join();
}

Status start_indexer(BigDoc& doc) {
  if (!doc.map) return {};
  doc.stop_flag = std::make_shared<std::atomic<bool>>(false);
  IndexRun run;
  run.events = doc.events;
  run.base_path = doc.base_path;
  run.start = std::chrono::steady_clock::now();
  run.map = doc.map;
  run.index = doc.line_index;
  run.stop = doc.stop_flag;
  run.base_len = doc.base_len;
  run.id = doc.id;
  run.kind = doc.kind;
  run.newline = doc.newline_byte;
  run.hooks = doc.hooks;
  count_first_lines(*doc.map, *doc.line_index, doc.kind, doc.newline_byte);
  std::thread thread;
  try {
    thread = std::thread(build_line_index, std::move(run));
  } catch (const std::system_error& e) {
    return make_error(std::string("cannot start the line indexer: ") + e.what());
  }
  if (doc.indexer && doc.indexer->joinable()) doc.indexer->detach();
  doc.indexer = std::move(thread);
  return {};
}

}  // namespace ombrix::bigfile
