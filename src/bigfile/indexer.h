// The background indexer: one thread per run that starts 1 to 8 workers over 8 MiB chunks
// of the base, merges their results in file order into the document's line index and
// reports progress through "bigfile:progress".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "bigfile/base_file.h"
#include "bigfile/big_doc.h"
#include "bigfile/index/line_index.h"
#include "rpc/events.h"

namespace ombrix::bigfile {

inline constexpr std::chrono::nanoseconds PROGRESS_INTERVAL{150'000'000};
inline constexpr const char* kProgressEvent = "bigfile:progress";

struct BigProgress {
  rpc::Id id = 0;
  std::uint64_t newlines = 0;
  std::uint64_t indexed_bytes = 0;
  std::uint64_t total_bytes = 0;
  bool complete = false;
  Json to_json() const;
};

// Never waits: the sink posts to the main loop.
void emit_big_progress(rpc::EventSink* events, const BigProgress& progress);

// Processors the system lets this program use; 0 when unknown.
unsigned reported_processors();
// Workers of a run: the processors (2 when unknown), at most 8 and at most the chunks.
unsigned index_worker_count(unsigned processors, std::uint64_t chunks);

struct IndexRun {
  rpc::EventSink* events = nullptr;
  std::filesystem::path base_path;
  std::chrono::steady_clock::time_point start;
  BaseRef map;
  std::shared_ptr<LineIndex> index;
  std::shared_ptr<std::atomic<bool>> stop;
  std::uint64_t base_len = 0;
  rpc::Id id = 0;
  TextKind kind = TextKind::Bytes;
  std::uint8_t newline = 0x0A;
  IndexHooks hooks;
};

// The body of the indexer thread.
void build_line_index(IndexRun run);

// Starts a run on the document's base (owned, or write-locked by the caller). A caller
// that replaces a running indexer stops and joins it first.
Status start_indexer(BigDoc& doc);

}  // namespace ombrix::bigfile
